#include "Model/DraftJournal.h"

#include "Model/PrivateFolder.h"
#include "Reactive/ThreadName.h"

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

// A post's text is its copy with its edits applied in order. The fields
// live in a row of their own: SQLite rewrites a whole row on any change to
// it, and a change of title must not rewrite the text.
const char *const schema = R"sql(
CREATE TABLE IF NOT EXISTS Draft (
    id INTEGER PRIMARY KEY,
    key TEXT NOT NULL UNIQUE,
    domain TEXT NOT NULL,
    authorID INTEGER NOT NULL,
    postID INTEGER NOT NULL,
    title TEXT NOT NULL,
    subtitle TEXT NOT NULL,
    baseUpdatedAt TEXT NOT NULL,
    sentDigests TEXT NOT NULL,
    createSentAt TEXT NOT NULL,
    settled INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS DraftCopy (
    draft INTEGER PRIMARY KEY,
    body TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS DraftEdit (
    id INTEGER PRIMARY KEY,
    draft INTEGER NOT NULL,
    at INTEGER NOT NULL,
    removed INTEGER NOT NULL,
    inserted TEXT NOT NULL
);
)sql";

// Earlier versions kept the whole text per row, in a table UnsentText; a
// file that has it is carried over to the tables above when it is opened.
// Columns that table gained over time: a file without them gets them
// (empty) before it is read.
struct AddedColumn {
    const char *name;
    const char *sql;
};
const AddedColumn addedColumns[] = {
    {"sentDigests", "ALTER TABLE UnsentText ADD COLUMN sentDigests TEXT NOT NULL DEFAULT ''"},
    {"createSentAt", "ALTER TABLE UnsentText ADD COLUMN createSentAt TEXT NOT NULL DEFAULT ''"},
};

// Every commit writes whole pages: small ones keep a keystroke's write small.
// Set before the file's first table; a file made earlier keeps its own.
constexpr int pageSize = 1024;
// The WAL is copied into the file once it holds about this many pages, and
// cut back to this size after a full copy made it big.
constexpr int checkpointPages = 256;
constexpr qsizetype walLimitBytes = 256 * 1024;
// A full copy is written instead of an edit once the copy and the log would
// pass twice the text and this much, or the log this many edits (each costs
// a row to read at the next start). An edit's row takes about its inserted
// text and this much.
constexpr qsizetype copySlackBytes = 16 * 1024;
constexpr qsizetype editsBeforeCopy = 100000;
constexpr qsizetype editRowBytes = 16;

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

// A text rebuilt from its copy and edits. Edits cluster where the author
// types, so the text keeps a gap at the last edit: the next one nearby moves
// a few bytes, not the rest of the text.
class Replay {
public:
    explicit Replay(QByteArray copy) : bytes_(std::move(copy)), gapAt_(bytes_.size()), gapEnd_(bytes_.size()) {}

    qsizetype size() const { return bytes_.size() - (gapEnd_ - gapAt_); }

    // False when the edit does not fit the text (the file is damaged).
    bool apply(qsizetype at, qsizetype removed, QByteArrayView inserted)
    {
        if (at < 0 || removed < 0 || at > size() || removed > size() - at)
            return false;
        moveGapTo(at);
        gapEnd_ += removed;
        if (gapEnd_ - gapAt_ < inserted.size())
            widenGap(inserted.size());
        std::memcpy(bytes_.data() + gapAt_, inserted.data(), std::size_t(inserted.size()));
        gapAt_ += inserted.size();
        return true;
    }

    QByteArray text() const
    {
        QByteArray text;
        text.reserve(size());
        text.append(bytes_.constData(), gapAt_);
        text.append(bytes_.constData() + gapEnd_, bytes_.size() - gapEnd_);
        return text;
    }

private:
    void moveGapTo(qsizetype at)
    {
        char *data = bytes_.data();
        if (at < gapAt_) {
            const qsizetype moved = gapAt_ - at;
            std::memmove(data + gapEnd_ - moved, data + at, std::size_t(moved));
            gapAt_ = at;
            gapEnd_ -= moved;
        } else if (at > gapAt_) {
            const qsizetype moved = at - gapAt_;
            std::memmove(data + gapAt_, data + gapEnd_, std::size_t(moved));
            gapAt_ = at;
            gapEnd_ += moved;
        }
    }

    void widenGap(qsizetype needed)
    {
        const qsizetype gap = needed + size() / 8 + 4096;
        QByteArray wider(size() + gap, Qt::Uninitialized);
        std::memcpy(wider.data(), bytes_.constData(), std::size_t(gapAt_));
        const qsizetype tail = bytes_.size() - gapEnd_;
        std::memcpy(wider.data() + gapAt_ + gap, bytes_.constData() + gapEnd_, std::size_t(tail));
        bytes_ = std::move(wider);
        gapEnd_ = gapAt_ + gap;
    }

    QByteArray bytes_;
    qsizetype gapAt_;
    qsizetype gapEnd_;
};

struct Found {
    std::int64_t id = -1;
    JournalEntry entry{}; // the body as UTF-8 in `body`
    QByteArray body;
    bool settled = false;
    // What the copy and the log of it take.
    qsizetype copyBytes = 0;
    qsizetype logBytes = 0;
    qsizetype edits = 0;
};

PlatformError damaged(const char *what)
{
    return PlatformError{"sqlite", SQLITE_CORRUPT, what};
}

// Every entry of the file, settled ones too, with its text rebuilt.
std::variant<std::vector<Found>, PlatformError> readDrafts(sqlite3 *db)
{
    Statement drafts = prepare(db, "SELECT d.id, d.key, d.domain, d.authorID, d.postID, d.title, d.subtitle, "
                                   "d.baseUpdatedAt, d.sentDigests, d.createSentAt, d.settled, c.body "
                                   "FROM Draft d LEFT JOIN DraftCopy c ON c.draft = d.id ORDER BY d.id");
    Statement edits = prepare(db, "SELECT draft, at, removed, inserted FROM DraftEdit ORDER BY id");
    if (!drafts || !edits)
        return sqliteError(db, sqlite3_errcode(db));
    std::vector<Found> found;
    std::vector<Replay> replays;
    std::map<std::int64_t, std::size_t> index;
    int rc;
    while ((rc = sqlite3_step(drafts.get())) == SQLITE_ROW) {
        sqlite3_stmt *s = drafts.get();
        if (sqlite3_column_type(s, 11) == SQLITE_NULL)
            return damaged("an entry of the journal has no text");
        Found entry;
        entry.id = sqlite3_column_int64(s, 0);
        entry.entry = JournalEntry{columnText(s, 1), columnText(s, 2), sqlite3_column_int64(s, 3),
                                   sqlite3_column_int64(s, 4), columnQString(s, 5), columnQString(s, 6), QString(),
                                   columnText(s, 7), splitDigests(columnText(s, 8)), columnText(s, 9)};
        entry.settled = sqlite3_column_int(s, 10) != 0;
        QByteArray copy(reinterpret_cast<const char *>(sqlite3_column_blob(s, 11)), sqlite3_column_bytes(s, 11));
        entry.copyBytes = copy.size();
        index.emplace(entry.id, found.size());
        found.push_back(std::move(entry));
        replays.emplace_back(std::move(copy));
    }
    if (rc != SQLITE_DONE)
        return sqliteError(db, rc);
    while ((rc = sqlite3_step(edits.get())) == SQLITE_ROW) {
        sqlite3_stmt *s = edits.get();
        const auto at = index.find(sqlite3_column_int64(s, 0));
        if (at == index.end())
            return damaged("an edit of the journal belongs to no entry");
        const auto *inserted = static_cast<const char *>(sqlite3_column_blob(s, 3));
        const QByteArrayView insertedBytes(inserted ? inserted : "", sqlite3_column_bytes(s, 3));
        if (!replays[at->second].apply(sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2), insertedBytes))
            return damaged("an edit of the journal does not fit its text");
        found[at->second].logBytes += insertedBytes.size() + editRowBytes;
        ++found[at->second].edits;
    }
    if (rc != SQLITE_DONE)
        return sqliteError(db, rc);
    for (std::size_t i = 0; i < found.size(); ++i)
        found[i].body = replays[i].text();
    return found;
}

// The unsent texts: what read() and the next open give.
std::variant<std::vector<JournalEntry>, PlatformError> readAll(sqlite3 *db)
{
    auto drafts = readDrafts(db);
    if (auto *error = std::get_if<PlatformError>(&drafts))
        return *error;
    std::vector<JournalEntry> entries;
    for (auto &draft : std::get<std::vector<Found>>(drafts)) {
        if (draft.settled)
            continue;
        draft.entry.body = QString::fromUtf8(draft.body);
        entries.push_back(std::move(draft.entry));
    }
    return entries;
}

std::variant<std::vector<JournalEntry>, PlatformError> readEarlierTable(sqlite3 *db)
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

void bindFields(sqlite3_stmt *s, int first, const JournalEntry &entry)
{
    bindText(s, first, entry.domain);
    sqlite3_bind_int64(s, first + 1, entry.authorID);
    sqlite3_bind_int64(s, first + 2, entry.postID);
    bindText(s, first + 3, entry.title);
    bindText(s, first + 4, entry.subtitle);
    bindText(s, first + 5, entry.baseUpdatedAt);
    bindText(s, first + 6, joinedDigests(entry.sentDigests));
    bindText(s, first + 7, entry.createSentAt);
}

std::optional<PlatformError> step(sqlite3 *db, sqlite3_stmt *statement)
{
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        return sqliteError(db, rc);
    return std::nullopt;
}

// Adds a new entry with its text as a full copy; gives its id.
std::variant<std::int64_t, PlatformError> insertDraft(sqlite3 *db, const JournalEntry &entry, const QByteArray &body)
{
    Statement insert = prepare(db, "INSERT INTO Draft (key, domain, authorID, postID, title, subtitle, baseUpdatedAt, "
                                   "sentDigests, createSentAt, settled) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
    Statement copy = prepare(db, "INSERT INTO DraftCopy (draft, body) VALUES (?, ?)");
    if (!insert || !copy)
        return sqliteError(db, sqlite3_errcode(db));
    bindText(insert.get(), 1, entry.key);
    bindFields(insert.get(), 2, entry);
    if (auto error = step(db, insert.get()))
        return *error;
    const std::int64_t id = sqlite3_last_insert_rowid(db);
    sqlite3_bind_int64(copy.get(), 1, id);
    sqlite3_bind_text(copy.get(), 2, body.constData(), int(body.size()), SQLITE_STATIC);
    if (auto error = step(db, copy.get()))
        return *error;
    return id;
}

// Carries the entries of the earlier table over, in one transaction.
std::optional<PlatformError> carryOverEarlierTable(sqlite3 *db)
{
    Statement exists = prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'UnsentText'");
    if (!exists)
        return sqliteError(db, sqlite3_errcode(db));
    if (sqlite3_step(exists.get()) != SQLITE_ROW)
        return std::nullopt;
    exists.reset();
    if (auto error = exec(db, "BEGIN IMMEDIATE"))
        return error;
    auto fail = [db](PlatformError error) {
        exec(db, "ROLLBACK");
        return error;
    };
    if (auto error = addMissingColumns(db))
        return fail(*error);
    auto entries = readEarlierTable(db);
    if (auto *error = std::get_if<PlatformError>(&entries))
        return fail(*error);
    // Rows of the same key here come from before the earlier table was
    // written again (by an earlier version run in between): those go.
    Statement older = prepare(db, "SELECT id FROM Draft WHERE key = ?");
    Statement drops[] = {prepare(db, "DELETE FROM DraftEdit WHERE draft = ?"),
                         prepare(db, "DELETE FROM DraftCopy WHERE draft = ?"),
                         prepare(db, "DELETE FROM Draft WHERE id = ?")};
    if (!older || !drops[0] || !drops[1] || !drops[2])
        return fail(sqliteError(db, sqlite3_errcode(db)));
    for (const auto &entry : std::get<std::vector<JournalEntry>>(entries)) {
        bindText(older.get(), 1, entry.key);
        const bool found = sqlite3_step(older.get()) == SQLITE_ROW;
        const std::int64_t olderId = found ? sqlite3_column_int64(older.get(), 0) : -1;
        sqlite3_reset(older.get());
        for (const auto &drop : drops) {
            if (!found)
                break;
            sqlite3_bind_int64(drop.get(), 1, olderId);
            if (auto error = step(db, drop.get()))
                return fail(*error);
        }
        auto id = insertDraft(db, entry, entry.body.toUtf8());
        if (auto *error = std::get_if<PlatformError>(&id))
            return fail(*error);
    }
    if (auto error = exec(db, "DROP TABLE UnsentText"))
        return fail(*error);
    if (auto error = exec(db, "COMMIT"))
        return fail(*error);
    return std::nullopt;
}

// Nothing reads a settled entry, and no editor of this run has it yet.
const char *const dropSettled = R"sql(
BEGIN IMMEDIATE;
DELETE FROM DraftEdit WHERE draft IN (SELECT id FROM Draft WHERE settled != 0);
DELETE FROM DraftCopy WHERE draft IN (SELECT id FROM Draft WHERE settled != 0);
DELETE FROM Draft WHERE settled != 0;
COMMIT;
)sql";

// How many bytes two texts share at their start / before their ends, within
// `most`; compared a block at a time.
constexpr qsizetype compareBlock = 4096;

qsizetype commonPrefix(const char *a, const char *b, qsizetype most)
{
    qsizetype n = 0;
    while (n + compareBlock <= most && std::memcmp(a + n, b + n, compareBlock) == 0)
        n += compareBlock;
    while (n < most && a[n] == b[n])
        ++n;
    return n;
}

qsizetype commonSuffix(const char *aEnd, const char *bEnd, qsizetype most)
{
    qsizetype n = 0;
    while (n + compareBlock <= most && std::memcmp(aEnd - n - compareBlock, bEnd - n - compareBlock, compareBlock) == 0)
        n += compareBlock;
    while (n < most && aEnd[-n - 1] == bEnd[-n - 1])
        ++n;
    return n;
}

// The length in UTF-8 of a stretch of text that splits no pair of
// surrogates, as QString::toUtf8 makes it (which replaces a lone one).
qsizetype utf8Length(QStringView text)
{
    static const qsizetype loneSurrogate = QString(QChar(0xD800)).toUtf8().size();
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80)
            bytes += 1;
        else if (unit < 0x800)
            bytes += 2;
        else if (!QChar::isSurrogate(unit))
            bytes += 3;
        else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            bytes += 4;
            ++i;
        } else
            bytes += loneSurrogate;
    }
    return bytes;
}

std::mutex processMutex;
std::shared_ptr<DraftJournal> processJournal;

} // namespace

namespace {

struct Opened {
    sqlite3 *db;
    std::vector<JournalEntry> entries;
    // The unsent entries' rows as read, for the journal's thread to write
    // the next change of each against (a text handed over again unchanged,
    // as recovery hands it, then costs no write).
    std::vector<Found> rows;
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
    const std::string pragmas = "PRAGMA page_size = " + std::to_string(pageSize)
                                + "; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                                  "PRAGMA wal_autocheckpoint = "
                                + std::to_string(checkpointPages)
                                + "; PRAGMA journal_size_limit = " + std::to_string(walLimitBytes) + ";";
    for (const char *sql : {pragmas.c_str(), schema}) {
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
    if (auto error = carryOverEarlierTable(db)) {
        sqlite3_close(db);
        return *error;
    }
    auto drafts = readDrafts(db);
    if (auto *error = std::get_if<PlatformError>(&drafts)) {
        sqlite3_close(db);
        return *error;
    }
    Opened opened{db, {}, {}};
    for (auto &draft : std::get<std::vector<Found>>(drafts)) {
        if (draft.settled)
            continue;
        draft.entry.body = QString::fromUtf8(draft.body);
        opened.entries.push_back(draft.entry);
        // Edits are measured in the text's UTF-8 as this program writes it:
        // a text that reads back otherwise is written whole next time.
        if (draft.entry.body.toUtf8() == draft.body)
            opened.rows.push_back(std::move(draft));
    }
    // Only space: a file that cannot do it now is still a good journal.
    if (exec(db, dropSettled))
        exec(db, "ROLLBACK");
    return opened;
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
    auto &[db, entries, rows] = std::get<Opened>(opened);
    std::shared_ptr<DraftJournal> journal(new DraftJournal(db, options));
    journal->entriesAtOpen_ = std::move(entries);
    // What the file holds, as its thread would know it after writing it.
    for (auto &row : rows) {
        Written known;
        known.id = row.id;
        known.body = row.entry.body; // shared with the entry recovery hands back
        row.entry.body.clear();
        known.fields = std::move(row.entry);
        known.bytes = row.body.size();
        known.copyBytes = row.copyBytes;
        known.logBytes = row.logBytes;
        known.edits = row.edits;
        const std::string key = known.fields.key;
        journal->written_.emplace(key, std::move(known));
    }
    journal->setAside_ = std::move(setAside);
    journal->thread_ = std::thread([raw = journal.get()] { raw->run(); });
    // Not a second "scrivo" beside the main thread.
    rx::nameThread(journal->thread_, "journal");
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

// The later call wins, except that a release stays with what it follows.
void DraftJournal::mergeInto(Pending &earlier, Pending later)
{
    const bool release = earlier.release || later.release;
    // A text settled before it was written is still written (settled): the
    // next change is then an edit against it.
    if (later.kind == Pending::Kind::settle && !later.entry && earlier.entry)
        later.entry = std::move(earlier.entry);
    if (later.kind != Pending::Kind::none)
        earlier = std::move(later);
    earlier.release = release;
}

void DraftJournal::hand(const std::string &key, Pending pending)
{
    {
        std::lock_guard lock(mutex_);
        mergeInto(pending_[key], std::move(pending));
        ++handedOver_;
    }
    wake_.notify_one();
}

void DraftJournal::put(JournalEntry entry)
{
    std::string key = entry.key;
    hand(key, Pending{Pending::Kind::put, std::move(entry)});
}

void DraftJournal::settle(const std::string &key)
{
    hand(key, Pending{Pending::Kind::settle, std::nullopt});
}

void DraftJournal::remove(const std::string &key)
{
    hand(key, Pending{Pending::Kind::remove, std::nullopt});
}

void DraftJournal::release(const std::string &key)
{
    hand(key, Pending{Pending::Kind::none, std::nullopt, true});
}

void DraftJournal::flush()
{
    std::unique_lock lock(mutex_);
    const std::uint64_t wanted = handedOver_;
    if (done_ >= wanted)
        return;
    flushing_ = true;
    wake_.notify_one();
    writtenAll_.wait(lock, [&] { return done_ >= wanted; });
}

std::optional<PlatformError> DraftJournal::lastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::variant<std::vector<JournalEntry>, PlatformError> DraftJournal::read() const
{
    std::lock_guard lock(fileMutex_);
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
        auto error = write(batch, fault);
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
            for (auto &[key, pending] : batch) {
                auto newer = pending_.find(key);
                if (newer == pending_.end()) {
                    pending_.emplace(key, std::move(pending));
                    continue;
                }
                mergeInto(pending, std::move(newer->second));
                newer->second = std::move(pending);
            }
            wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
        }
        done_ = covered;
        writtenAll_.notify_all();
        lock.unlock();
        batch.clear(); // the texts' last references go here, not under the lock
        lock.lock();
    }
}

std::optional<PlatformError> DraftJournal::write(const std::map<std::string, Pending> &batch,
                                                 const std::function<std::optional<PlatformError>()> &fault)
{
    std::lock_guard lock(fileMutex_);
    if (auto error = exec(db_, "BEGIN IMMEDIATE"))
        return error;
    Statement findDraft = prepare(db_, "SELECT id FROM Draft WHERE key = ?");
    Statement updateFields = prepare(db_, "UPDATE Draft SET domain = ?, authorID = ?, postID = ?, title = ?, "
                                          "subtitle = ?, baseUpdatedAt = ?, sentDigests = ?, createSentAt = ?, "
                                          "settled = 0 WHERE id = ?");
    Statement markSettled = prepare(db_, "UPDATE Draft SET settled = 1 WHERE id = ?");
    Statement replaceCopy = prepare(db_, "UPDATE DraftCopy SET body = ? WHERE draft = ?");
    Statement appendEdit = prepare(db_, "INSERT INTO DraftEdit (draft, at, removed, inserted) VALUES (?, ?, ?, ?)");
    Statement dropEdits = prepare(db_, "DELETE FROM DraftEdit WHERE draft = ?");
    Statement dropCopy = prepare(db_, "DELETE FROM DraftCopy WHERE draft = ?");
    Statement dropDraft = prepare(db_, "DELETE FROM Draft WHERE id = ?");
    auto fail = [this](PlatformError error) {
        exec(db_, "ROLLBACK");
        // Whatever the file holds now, the next write of each key is a full
        // copy rather than an edit against a text it may not have.
        written_.clear();
        return error;
    };
    if (!findDraft || !updateFields || !markSettled || !replaceCopy || !appendEdit || !dropEdits || !dropCopy
        || !dropDraft)
        return fail(sqliteError(db_, sqlite3_errcode(db_)));

    auto idInFile = [&](const std::string &key) -> std::optional<std::int64_t> {
        bindText(findDraft.get(), 1, key);
        std::optional<std::int64_t> id;
        if (sqlite3_step(findDraft.get()) == SQLITE_ROW)
            id = sqlite3_column_int64(findDraft.get(), 0);
        sqlite3_reset(findDraft.get());
        return id;
    };
    auto dropLog = [&](std::int64_t id) {
        sqlite3_bind_int64(dropEdits.get(), 1, id);
        return step(db_, dropEdits.get());
    };
    auto drop = [&](std::int64_t id) -> std::optional<PlatformError> {
        if (auto error = dropLog(id))
            return error;
        for (sqlite3_stmt *s : {dropCopy.get(), dropDraft.get()}) {
            sqlite3_bind_int64(s, 1, id);
            if (auto error = step(db_, s))
                return error;
        }
        return std::nullopt;
    };
    auto writeFields = [&](std::int64_t id, const JournalEntry &entry) {
        bindFields(updateFields.get(), 1, entry);
        sqlite3_bind_int64(updateFields.get(), 9, id);
        return step(db_, updateFields.get());
    };

    // What the file holds after this write, taken as known once it commits.
    std::map<std::string, std::optional<Written>> after;
    for (const auto &[key, pending] : batch) {
        const auto known = written_.find(key);
        const Written *was = known == written_.end() ? nullptr : &known->second;
        std::optional<Written> now = was ? std::optional(*was) : std::nullopt;
        // A key this thread has not written (or no longer trusts) may still
        // have rows an earlier write or run left (-1: none).
        std::int64_t unknownId = was ? -1 : idInFile(key).value_or(-1);
        std::optional<PlatformError> error;
        switch (pending.kind) {
        case Pending::Kind::none:
            break;
        case Pending::Kind::remove:
            if (was)
                error = drop(was->id);
            else if (unknownId >= 0)
                error = drop(unknownId);
            now.reset();
            unknownId = -1;
            break;
        case Pending::Kind::settle:
        case Pending::Kind::put: {
            if (!pending.entry)
                break;
            const JournalEntry &entry = *pending.entry;
            JournalEntry fields = entry;
            fields.body.clear();
            auto writeCopy = [&](std::int64_t id, const QByteArray &bytes) {
                sqlite3_bind_text(replaceCopy.get(), 1, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
                sqlite3_bind_int64(replaceCopy.get(), 2, id);
                return step(db_, replaceCopy.get());
            };
            auto copied = [&](const QByteArray &bytes) {
                now->body = entry.body;
                now->bytes = bytes.size();
                now->anchor = 0;
                now->anchorBytes = 0;
                now->copyBytes = bytes.size();
                now->logBytes = 0;
                now->edits = 0;
            };
            if (!now) {
                const QByteArray bytes = entry.body.toUtf8();
                if (unknownId >= 0) {
                    error = writeFields(unknownId, fields);
                    if (!error)
                        error = dropLog(unknownId);
                    if (!error)
                        error = writeCopy(unknownId, bytes);
                    now.emplace().id = unknownId;
                } else {
                    auto id = insertDraft(db_, entry, bytes);
                    if (auto *failed = std::get_if<PlatformError>(&id))
                        error = *failed;
                    else
                        now.emplace().id = std::get<std::int64_t>(id);
                }
                unknownId = -1;
                if (!error) {
                    now->fields = std::move(fields);
                    copied(bytes);
                }
                break;
            }
            if (now->settled || !(now->fields == fields)) {
                error = writeFields(now->id, fields);
                now->settled = false;
                now->fields = std::move(fields);
            }
            const QString &old = now->body;
            const QString &text = entry.body;
            if (error || old.isSharedWith(text))
                break;
            // Compared as UTF-16, the text's own form: only the edit is
            // converted, and only the stretch from the last edit is measured.
            const qsizetype shorter = std::min(old.size(), text.size());
            const auto *oldUnits = reinterpret_cast<const char *>(old.utf16());
            const auto *units = reinterpret_cast<const char *>(text.utf16());
            qsizetype prefix = commonPrefix(oldUnits, units, 2 * shorter) / 2;
            if (prefix > 0 && text[prefix - 1].isHighSurrogate())
                --prefix;
            qsizetype suffix = commonSuffix(oldUnits + 2 * old.size(), units + 2 * text.size(),
                                            2 * (shorter - prefix)) / 2;
            if (suffix > 0 && text[text.size() - suffix].isLowSurrogate())
                --suffix;
            if (prefix == text.size() && prefix == old.size())
                break; // the same text
            const qsizetype prefixBytes =
                prefix >= now->anchor ? now->anchorBytes + utf8Length(QStringView(old).sliced(now->anchor, prefix - now->anchor))
                                      : now->anchorBytes - utf8Length(QStringView(old).sliced(prefix, now->anchor - prefix));
            const qsizetype removed = utf8Length(QStringView(old).sliced(prefix, old.size() - prefix - suffix));
            const QByteArray inserted = QStringView(text).sliced(prefix, text.size() - prefix - suffix).toUtf8();
            const qsizetype bytes = now->bytes - removed + inserted.size();
            const qsizetype logBytes = now->logBytes + inserted.size() + editRowBytes;
            if (now->copyBytes + logBytes > 2 * bytes + copySlackBytes || now->edits + 1 > editsBeforeCopy) {
                const QByteArray copy = text.toUtf8();
                error = dropLog(now->id);
                if (!error)
                    error = writeCopy(now->id, copy);
                copied(copy);
                break;
            }
            sqlite3_bind_int64(appendEdit.get(), 1, now->id);
            sqlite3_bind_int64(appendEdit.get(), 2, prefixBytes);
            sqlite3_bind_int64(appendEdit.get(), 3, removed);
            sqlite3_bind_text(appendEdit.get(), 4, inserted.constData(), int(inserted.size()), SQLITE_STATIC);
            error = step(db_, appendEdit.get());
            now->logBytes = logBytes;
            ++now->edits;
            now->bytes = bytes;
            now->anchor = text.size() - suffix;
            now->anchorBytes = prefixBytes + inserted.size();
            now->body = text;
            break;
        }
        }
        if (!error && pending.kind == Pending::Kind::settle) {
            if (now && !now->settled) {
                sqlite3_bind_int64(markSettled.get(), 1, now->id);
                error = step(db_, markSettled.get());
                now->settled = true;
            } else if (!now && unknownId >= 0) {
                // Nothing to compare the next text with: no use keeping it.
                error = drop(unknownId);
                unknownId = -1;
            }
        }
        if (!error && pending.release) {
            // Its editor is gone: nothing will be compared with it any more.
            if (now && now->settled)
                error = drop(now->id);
            else if (unknownId >= 0) {
                // Rows an earlier write left: kept only while unsent.
                Statement settled = prepare(db_, "SELECT settled FROM Draft WHERE id = ?");
                sqlite3_bind_int64(settled.get(), 1, unknownId);
                if (settled && sqlite3_step(settled.get()) == SQLITE_ROW && sqlite3_column_int(settled.get(), 0) != 0)
                    error = drop(unknownId);
            }
            now.reset();
        }
        if (error)
            return fail(*error);
        after.insert_or_assign(key, std::move(now));
    }
    if (auto error = fault ? fault() : std::nullopt)
        return fail(*error);
    if (auto error = exec(db_, "COMMIT"))
        return fail(*error);
    for (auto &[key, now] : after) {
        if (now)
            written_.insert_or_assign(key, std::move(*now));
        else
            written_.erase(key);
    }
    return std::nullopt;
}

std::variant<std::vector<JournalEntry>, PlatformError> DraftJournal::peek(const QString &folder)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(fileName));
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        PlatformError error = sqliteError(db, rc);
        sqlite3_close(db);
        return error;
    }
    sqlite3_busy_timeout(db, 1000);
    // A file no run of this version has opened yet has the earlier table.
    Statement earlier = prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'UnsentText'");
    const bool isEarlier = earlier && sqlite3_step(earlier.get()) == SQLITE_ROW;
    earlier.reset();
    // One snapshot for all the rows of a text.
    exec(db, "BEGIN");
    auto entries = isEarlier ? readEarlierTable(db) : readAll(db);
    exec(db, "COMMIT");
    sqlite3_close(db);
    return entries;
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
