#include "Model/DraftJournal.h"

#include "Model/PrivateFolder.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace scrivo {

namespace {

const char *const schema = R"sql(
CREATE TABLE IF NOT EXISTS UnsentText (
    key TEXT PRIMARY KEY,
    domain TEXT NOT NULL,
    authorID INTEGER NOT NULL,
    postID INTEGER NOT NULL,
    title TEXT NOT NULL,
    subtitle TEXT NOT NULL,
    body TEXT NOT NULL,
    baseUpdatedAt TEXT NOT NULL,
    sentDigests TEXT NOT NULL DEFAULT '',
    createSentAt TEXT NOT NULL DEFAULT ''
);
)sql";

// Columns added after the first files were written: a file an earlier version
// left gets them (empty) when it is opened.
struct AddedColumn {
    const char *name;
    const char *sql;
};
const AddedColumn addedColumns[] = {
    {"sentDigests", "ALTER TABLE UnsentText ADD COLUMN sentDigests TEXT NOT NULL DEFAULT ''"},
    {"createSentAt", "ALTER TABLE UnsentText ADD COLUMN createSentAt TEXT NOT NULL DEFAULT ''"},
};

PlatformError sqliteError(sqlite3 *db, int code)
{
    return PlatformError{"sqlite", code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
}

std::optional<PlatformError> exec(sqlite3 *db, const char *sql)
{
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return sqliteError(db, rc);
    return std::nullopt;
}

struct Finalizer {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

Statement prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    return Statement(statement);
}

void bindText(sqlite3_stmt *statement, int index, const std::string &text)
{
    sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt *statement, int column)
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return std::string(bytes ? bytes : "", std::size_t(sqlite3_column_bytes(statement, column)));
}

QString columnQString(sqlite3_stmt *statement, int column)
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(bytes ? bytes : "", sqlite3_column_bytes(statement, column));
}

// Digests are hex text: a space cannot be part of one.
std::string joinedDigests(const std::vector<std::string> &digests)
{
    std::string joined;
    for (const auto &digest : digests) {
        if (!joined.empty())
            joined += ' ';
        joined += digest;
    }
    return joined;
}

std::vector<std::string> splitDigests(const std::string &joined)
{
    std::vector<std::string> digests;
    std::size_t start = 0;
    while (start < joined.size()) {
        const std::size_t end = std::min(joined.find(' ', start), joined.size());
        if (end > start)
            digests.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return digests;
}

std::optional<PlatformError> addMissingColumns(sqlite3 *db)
{
    Statement info = prepare(db, "PRAGMA table_info(UnsentText)");
    if (!info)
        return sqliteError(db, sqlite3_errcode(db));
    std::vector<std::string> present;
    while (sqlite3_step(info.get()) == SQLITE_ROW)
        present.push_back(columnText(info.get(), 1));
    for (const auto &column : addedColumns) {
        if (std::ranges::find(present, column.name) != present.end())
            continue;
        if (auto error = exec(db, column.sql))
            return error;
    }
    return std::nullopt;
}

std::variant<std::vector<JournalEntry>, PlatformError> readAll(sqlite3 *db)
{
    Statement statement = prepare(db, "SELECT key, domain, authorID, postID, title, subtitle, body, baseUpdatedAt, "
                                      "sentDigests, createSentAt FROM UnsentText ORDER BY rowid");
    if (!statement)
        return sqliteError(db, sqlite3_errcode(db));
    std::vector<JournalEntry> entries;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        sqlite3_stmt *s = statement.get();
        entries.push_back(JournalEntry{columnText(s, 0), columnText(s, 1), sqlite3_column_int64(s, 2),
                                       sqlite3_column_int64(s, 3), columnQString(s, 4), columnQString(s, 5),
                                       columnQString(s, 6), columnText(s, 7), splitDigests(columnText(s, 8)),
                                       columnText(s, 9)});
    }
    if (rc != SQLITE_DONE)
        return sqliteError(db, rc);
    return entries;
}

std::mutex processMutex;
std::shared_ptr<DraftJournal> processJournal;

} // namespace

namespace {

struct Opened {
    sqlite3 *db;
    std::vector<JournalEntry> entries;
};

std::variant<Opened, PlatformError> openFile(const QString &path)
{
    // SQLite gives its WAL and shared-memory files the mode of this one.
    if (auto error = makePrivateFile(path))
        return *error;
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        PlatformError error = sqliteError(db, rc);
        sqlite3_close(db);
        return error;
    }
    sqlite3_busy_timeout(db, 5000);
    for (const char *sql : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", schema}) {
        if (auto error = exec(db, sql)) {
            sqlite3_close(db);
            return *error;
        }
    }
    // A file opened read-only by the system says so only at the first write.
    if (sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close(db);
        return PlatformError{"sqlite", SQLITE_READONLY, "the file cannot be written"};
    }
    if (auto error = addMissingColumns(db)) {
        sqlite3_close(db);
        return *error;
    }
    auto entries = readAll(db);
    if (auto *error = std::get_if<PlatformError>(&entries)) {
        sqlite3_close(db);
        return *error;
    }
    return Opened{db, std::move(std::get<std::vector<JournalEntry>>(entries))};
}

bool exists(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

// Renames the file and its companions (never following a link) to a free
// name with the time; gives that name, or why it could not be done.
std::variant<QString, PlatformError> moveAside(const QString &path)
{
    const char *const companions[] = {"", "-wal", "-shm"};
    bool any = false;
    for (const char *suffix : companions)
        any = any || exists(QFile::encodeName(path + QLatin1String(suffix)));
    if (!any)
        return PlatformError{"posix", ENOENT, "there is no file to move aside"};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; exists(QFile::encodeName(aside)) || exists(QFile::encodeName(aside + QStringLiteral("-wal")))
                    || exists(QFile::encodeName(aside + QStringLiteral("-shm")));
         ++n)
        aside = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    for (const char *suffix : companions) {
        const QByteArray from = QFile::encodeName(path + QLatin1String(suffix));
        if (!exists(from))
            continue;
        if (::rename(from.constData(), QFile::encodeName(aside + QLatin1String(suffix)).constData()) != 0) {
            const int saved = errno;
            return PlatformError{"posix", saved, std::string("cannot move the journal aside: ") + std::strerror(saved)};
        }
    }
    return aside;
}

} // namespace

std::variant<std::shared_ptr<DraftJournal>, PlatformError> DraftJournal::open(const QString &folder, Options options)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(fileName));
    auto opened = openFile(path);
    std::optional<SetAside> setAside;
    if (auto *error = std::get_if<PlatformError>(&opened)) {
        // Left as it is, it would turn the journal off at every start.
        auto aside = moveAside(path);
        if (auto *failed = std::get_if<PlatformError>(&aside)) {
            PlatformError both = *error;
            if (failed->code != ENOENT)
                both.description += "; " + failed->description;
            return both;
        }
        setAside = SetAside{std::get<QString>(aside), *error};
        opened = openFile(path);
        if (auto *again = std::get_if<PlatformError>(&opened))
            return *again;
    }
    auto &[db, entries] = std::get<Opened>(opened);
    std::shared_ptr<DraftJournal> journal(new DraftJournal(db, options));
    journal->entriesAtOpen_ = std::move(entries);
    journal->setAside_ = std::move(setAside);
    journal->thread_ = std::thread([raw = journal.get()] { raw->run(); });
    return journal;
}

DraftJournal::DraftJournal(sqlite3 *db, Options options) : db_(db), options_(options) {}

DraftJournal::~DraftJournal()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    sqlite3_close(db_);
}

void DraftJournal::put(JournalEntry entry)
{
    {
        std::lock_guard lock(mutex_);
        std::string key = entry.key;
        pending_.insert_or_assign(std::move(key), std::move(entry));
        ++handedOver_;
    }
    wake_.notify_one();
}

void DraftJournal::remove(const std::string &key)
{
    {
        std::lock_guard lock(mutex_);
        pending_.insert_or_assign(key, std::nullopt);
        ++handedOver_;
    }
    wake_.notify_one();
}

void DraftJournal::flush()
{
    std::unique_lock lock(mutex_);
    const std::uint64_t wanted = handedOver_;
    if (done_ >= wanted)
        return;
    flushing_ = true;
    wake_.notify_one();
    written_.wait(lock, [&] { return done_ >= wanted; });
}

std::optional<PlatformError> DraftJournal::lastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::variant<std::vector<JournalEntry>, PlatformError> DraftJournal::read() const
{
    // The connection serialises its own use with the writing thread.
    return readAll(db_);
}

void DraftJournal::setProblemListener(ProblemListener listener)
{
    std::lock_guard lock(mutex_);
    problemListener_ = std::move(listener);
}

void DraftJournal::setWriteFaultForTesting(std::function<std::optional<PlatformError>()> fault)
{
    std::lock_guard lock(mutex_);
    writeFault_ = std::move(fault);
}

void DraftJournal::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty())
            return; // stopping, nothing left
        // Keystrokes come in bursts: what follows within the pause goes out
        // in the same write.
        const auto until = std::chrono::steady_clock::now() + options_.gather;
        wake_.wait_until(lock, until, [this] { return stopping_ || flushing_; });
        flushing_ = false;
        auto batch = std::exchange(pending_, {});
        const std::uint64_t covered = handedOver_;
        const auto fault = writeFault_;
        lock.unlock();
        auto error = fault ? fault() : std::nullopt;
        if (!error)
            error = write(batch);
        lock.lock();
        const bool problemChanged = error.has_value() != lastError_.has_value();
        lastError_ = error;
        const auto listener = problemChanged ? problemListener_ : nullptr;
        if (listener) {
            lock.unlock();
            listener(error);
            lock.lock();
        }
        if (error && !stopping_) {
            // Kept for the next try; what was handed over since is newer.
            for (auto &[key, entry] : batch)
                pending_.try_emplace(key, std::move(entry));
            wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
        }
        done_ = covered;
        written_.notify_all();
        lock.unlock();
        batch.clear(); // the texts' last references go here, not under the lock
        lock.lock();
    }
}

std::optional<PlatformError> DraftJournal::write(const std::map<std::string, std::optional<JournalEntry>> &batch)
{
    if (auto error = exec(db_, "BEGIN IMMEDIATE"))
        return error;
    Statement upsert = prepare(db_, "INSERT OR REPLACE INTO UnsentText (key, domain, authorID, postID, title, "
                                    "subtitle, body, baseUpdatedAt, sentDigests, createSentAt) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Statement erase = prepare(db_, "DELETE FROM UnsentText WHERE key = ?");
    if (!upsert || !erase) {
        PlatformError error = sqliteError(db_, sqlite3_errcode(db_));
        exec(db_, "ROLLBACK");
        return error;
    }
    for (const auto &[key, entry] : batch) {
        sqlite3_stmt *s = entry ? upsert.get() : erase.get();
        sqlite3_reset(s);
        bindText(s, 1, key);
        if (entry) {
            bindText(s, 2, entry->domain);
            sqlite3_bind_int64(s, 3, entry->authorID);
            sqlite3_bind_int64(s, 4, entry->postID);
            bindText(s, 5, entry->title);
            bindText(s, 6, entry->subtitle);
            bindText(s, 7, entry->body);
            bindText(s, 8, entry->baseUpdatedAt);
            bindText(s, 9, joinedDigests(entry->sentDigests));
            bindText(s, 10, entry->createSentAt);
        }
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) {
            PlatformError error = sqliteError(db_, rc);
            exec(db_, "ROLLBACK");
            return error;
        }
    }
    if (auto error = exec(db_, "COMMIT")) {
        exec(db_, "ROLLBACK");
        return error;
    }
    return std::nullopt;
}

std::shared_ptr<DraftJournal> DraftJournal::process()
{
    std::lock_guard lock(processMutex);
    return processJournal;
}

void DraftJournal::setProcess(std::shared_ptr<DraftJournal> journal)
{
    std::shared_ptr<DraftJournal> previous;
    {
        std::lock_guard lock(processMutex);
        previous = std::exchange(processJournal, std::move(journal));
    }
}

std::string DraftJournal::newKey()
{
    return "post-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

} // namespace scrivo
