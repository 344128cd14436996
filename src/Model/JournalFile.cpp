#include "Model/JournalFile.h"

#include "Model/PrivateFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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
// What an edit's row takes beside its inserted text, about.
constexpr qsizetype editRowBytes = JournalFile::editRowBytes;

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

// Every entry of the file, settled ones too, with its text rebuilt, and
// whether edits of no entry were found.
struct DraftsRead {
    std::vector<JournalRow> rows;
    bool strayEdits = false;
};

// Entries are read one by one: one whose rows do not give a text (damaged)
// says why in its `unfit`, and the others are read as usual.
std::variant<DraftsRead, PlatformError> readDrafts(sqlite3 *db)
{
    Statement drafts = prepare(db, "SELECT d.id, d.key, d.domain, d.authorID, d.postID, d.title, d.subtitle, "
                                   "d.baseUpdatedAt, d.sentDigests, d.createSentAt, d.settled, c.body "
                                   "FROM Draft d LEFT JOIN DraftCopy c ON c.draft = d.id ORDER BY d.id");
    Statement edits = prepare(db, "SELECT draft, at, removed, inserted FROM DraftEdit ORDER BY id");
    if (!drafts || !edits)
        return sqliteError(db, sqlite3_errcode(db));
    DraftsRead read;
    std::vector<JournalRow> &found = read.rows;
    std::vector<JournalText> replays;
    std::map<std::int64_t, std::size_t> index;
    int rc;
    while ((rc = sqlite3_step(drafts.get())) == SQLITE_ROW) {
        sqlite3_stmt *s = drafts.get();
        JournalRow entry;
        entry.id = sqlite3_column_int64(s, 0);
        entry.entry = JournalEntry{columnText(s, 1), columnText(s, 2), sqlite3_column_int64(s, 3),
                                   sqlite3_column_int64(s, 4), columnQString(s, 5), columnQString(s, 6), QString(),
                                   columnText(s, 7), splitDigests(columnText(s, 8)), columnText(s, 9)};
        entry.settled = sqlite3_column_int(s, 10) != 0;
        QByteArray copy(reinterpret_cast<const char *>(sqlite3_column_blob(s, 11)), sqlite3_column_bytes(s, 11));
        if (sqlite3_column_type(s, 11) == SQLITE_NULL)
            entry.unfit = "an entry of the journal has no text";
        else if (!isWellFormedUtf8(copy))
            entry.unfit = "the copy of an entry's text is not UTF-8 text";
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
        if (at == index.end()) {
            read.strayEdits = true;
            continue;
        }
        JournalRow &row = found[at->second];
        if (!row.unfit.empty())
            continue;
        const auto *inserted = static_cast<const char *>(sqlite3_column_blob(s, 3));
        const QByteArrayView insertedBytes(inserted ? inserted : "", sqlite3_column_bytes(s, 3));
        const auto misfit =
            replays[at->second].apply(sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2), insertedBytes);
        if (misfit != JournalText::Misfit::none) {
            row.unfit = JournalText::describe(misfit);
            continue;
        }
        row.logBytes += insertedBytes.size() + editRowBytes;
        ++row.edits;
    }
    if (rc != SQLITE_DONE)
        return sqliteError(db, rc);
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i].unfit.empty())
            found[i].body = replays[i].text();
    return read;
}

// The unsent texts: what read() and the next open give.
std::variant<std::vector<JournalEntry>, PlatformError> readAll(sqlite3 *db)
{
    auto drafts = readDrafts(db);
    if (auto *error = std::get_if<PlatformError>(&drafts))
        return *error;
    std::vector<JournalEntry> entries;
    for (auto &draft : std::get<DraftsRead>(drafts).rows) {
        // Text that cannot be read is never sent.
        if (draft.settled || !draft.unfit.empty())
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

bool exists(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

// A name beside `path` with the time that neither a file nor its companions
// have yet.
QString freeAsideName(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; exists(QFile::encodeName(aside)) || exists(QFile::encodeName(aside + QStringLiteral("-wal")))
                    || exists(QFile::encodeName(aside + QStringLiteral("-shm")))
                    || exists(QFile::encodeName(aside + QStringLiteral("-journal")));
         ++n)
        aside = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    return aside;
}

// Moves the rows of entry `id` (or, without one, the edits of no entry) to a
// new file of the journal's tables beside `path`, and gives its name. They
// are in that file, durably, before they leave this one: a program killed
// in between finds them here again at the next start.
std::variant<QString, PlatformError> setAsideRows(sqlite3 *db, const QString &path, std::optional<std::int64_t> id)
{
    const QString aside = freeAsideName(path);
    if (auto error = makePrivateFile(aside))
        return *error;
    Statement attach = prepare(db, "ATTACH DATABASE ? AS aside");
    if (!attach)
        return sqliteError(db, sqlite3_errcode(db));
    bindText(attach.get(), 1, aside);
    if (auto error = step(db, attach.get())) {
        QFile::remove(aside);
        return *error;
    }
    std::string tables = schema;
    for (std::size_t at = 0; (at = tables.find("EXISTS ", at)) != std::string::npos; at += 7)
        tables.insert(at + 7, "aside.");
    const char *const copies[] = {
        "INSERT INTO aside.Draft SELECT * FROM main.Draft WHERE id = ?1",
        "INSERT INTO aside.DraftCopy SELECT * FROM main.DraftCopy WHERE draft = ?1",
        "INSERT INTO aside.DraftEdit SELECT * FROM main.DraftEdit WHERE draft = ?1",
    };
    const char *const strays =
        "INSERT INTO aside.DraftEdit SELECT * FROM main.DraftEdit WHERE draft NOT IN (SELECT id FROM main.Draft)";
    auto copyRows = [&]() -> std::optional<PlatformError> {
        if (auto error = exec(db, "BEGIN"))
            return error;
        if (auto error = exec(db, tables.c_str()))
            return error;
        for (const char *sql : id ? std::vector<const char *>(std::begin(copies), std::end(copies))
                                  : std::vector<const char *>{strays}) {
            Statement copy = prepare(db, sql);
            if (!copy)
                return sqliteError(db, sqlite3_errcode(db));
            if (id)
                sqlite3_bind_int64(copy.get(), 1, *id);
            if (auto error = step(db, copy.get()))
                return error;
        }
        return exec(db, "COMMIT");
    };
    const auto copyError = copyRows();
    if (copyError)
        exec(db, "ROLLBACK");
    exec(db, "DETACH DATABASE aside");
    if (copyError) {
        QFile::remove(aside);
        return *copyError;
    }
    const char *const drops[] = {
        "DELETE FROM main.DraftEdit WHERE draft = ?1",
        "DELETE FROM main.DraftCopy WHERE draft = ?1",
        "DELETE FROM main.Draft WHERE id = ?1",
    };
    const char *const strayDrop = "DELETE FROM main.DraftEdit WHERE draft NOT IN (SELECT id FROM main.Draft)";
    // Kept in both files if this fails: set aside again at the next start.
    if (exec(db, "BEGIN IMMEDIATE"))
        return aside;
    for (const char *sql : id ? std::vector<const char *>(std::begin(drops), std::end(drops))
                              : std::vector<const char *>{strayDrop}) {
        Statement drop = prepare(db, sql);
        if (id && drop)
            sqlite3_bind_int64(drop.get(), 1, *id);
        if (!drop || step(db, drop.get())) {
            exec(db, "ROLLBACK");
            return aside;
        }
    }
    if (exec(db, "COMMIT"))
        exec(db, "ROLLBACK");
    return aside;
}

bool holdsTable(sqlite3 *db, const char *name, std::optional<PlatformError> &error)
{
    Statement exists = prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    if (!exists) {
        error = sqliteError(db, sqlite3_errcode(db));
        return false;
    }
    sqlite3_bind_text(exists.get(), 1, name, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(exists.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        error = sqliteError(db, rc);
    return rc == SQLITE_ROW;
}

// Reads every row of the file at `path` without write access, as the open
// will read them; what keeps it from being read. With `indexToo`, its
// shared-memory index is only read as well.
std::optional<PlatformError> readWithoutWriting(const QString &path, bool indexToo)
{
    QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?mode=ro";
    if (indexToo)
        uri += "&readonly_shm=1";
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(uri.constData(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
    std::optional<PlatformError> error;
    if (rc != SQLITE_OK)
        error = sqliteError(db, rc);
    if (!error) {
        sqlite3_busy_timeout(db, 5000);
        error = exec(db, "BEGIN");
    }
    if (!error && holdsTable(db, "UnsentText", error) && !error) {
        // Whatever columns its version gave it.
        Statement rows = prepare(db, "SELECT * FROM UnsentText");
        int stepped = rows ? SQLITE_ROW : sqlite3_errcode(db);
        while (stepped == SQLITE_ROW)
            stepped = sqlite3_step(rows.get());
        if (stepped != SQLITE_DONE)
            error = sqliteError(db, stepped);
    }
    if (!error && holdsTable(db, "Draft", error) && !error) {
        auto drafts = readDrafts(db);
        if (auto *failed = std::get_if<PlatformError>(&drafts))
            error = *failed;
    }
    sqlite3_close(db);
    return error;
}

// Why the file at `path` cannot be the journal, found without writing to
// it: a connection that may write would, on closing, copy the WAL into a
// damaged file and delete it, and the unsent text in it with it. Its index,
// where there is one, is only read too, so not a byte of the three files
// changes before they are moved aside.
std::optional<PlatformError> unreadable(const QString &path)
{
    bool hasIndex = false;
    for (const char *suffix : {"-wal", "-shm"}) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path + QLatin1String(suffix)).constData(), &info) != 0)
            continue;
        // A link is moved aside, never followed.
        if (!S_ISREG(info.st_mode))
            return PlatformError{"posix", EINVAL, std::string("the journal's ") + suffix + " is not a plain file"};
        hasIndex = hasIndex || std::strcmp(suffix, "-shm") == 0;
    }
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt; // a new journal
    if (!S_ISREG(info.st_mode))
        return PlatformError{"posix", EINVAL, "the journal is not a plain file"};
    return readWithoutWriting(path, hasIndex);
}

} // namespace

std::variant<JournalFile::Opened, PlatformError> JournalFile::openAt(const QString &path)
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
    // An open that fails part way leaves the WAL as it found it, to be
    // moved aside with the file.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db, 5000);
    // The WAL is copied into the file by the checkpointer, not by this
    // connection's commits (JournalFile's constructor).
    const std::string pragmas = "PRAGMA page_size = " + std::to_string(pageSize)
                                + "; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                                  "PRAGMA wal_autocheckpoint = 0; PRAGMA journal_size_limit = "
                                + std::to_string(walLimitBytes) + ";";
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
    Opened opened;
    opened.file.reset(new JournalFile(db, path));
    auto &[rowsRead, strayEdits] = std::get<DraftsRead>(drafts);
    for (auto &draft : rowsRead) {
        // A settled entry is not read, whatever its rows.
        if (draft.settled)
            continue;
        if (!draft.unfit.empty()) {
            // Kept where it can be read by hand, never sent; the others go on.
            auto aside = setAsideRows(db, path, draft.id);
            auto *moved = std::get_if<QString>(&aside);
            opened.entriesSetAside.push_back(
                DraftJournal::SetAside{moved ? *moved : path, PlatformError{"sqlite", SQLITE_CORRUPT, draft.unfit}});
            continue;
        }
        JournalEntry entry = draft.entry;
        entry.body = QString::fromUtf8(draft.body);
        // Edits are measured in the text's UTF-8 as this program writes it:
        // a text that reads back otherwise is written whole next time.
        if (entry.body.toUtf8() == draft.body) {
            // Shared with the entry recovery hands back.
            draft.entry.body = entry.body;
            opened.rows.push_back(std::move(draft));
        }
        opened.entries.push_back(std::move(entry));
    }
    if (strayEdits) {
        auto aside = setAsideRows(db, path, std::nullopt);
        auto *moved = std::get_if<QString>(&aside);
        opened.entriesSetAside.push_back(DraftJournal::SetAside{
            moved ? *moved : path, PlatformError{"sqlite", SQLITE_CORRUPT, "edits of the journal belong to no entry"}});
    }
    // Only space: a file that cannot do it now is still a good journal.
    if (exec(db, dropSettled))
        exec(db, "ROLLBACK");
    // A good file: what the WAL holds goes into it when it closes.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return opened;
}

namespace {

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
    const QString aside = freeAsideName(path);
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

std::variant<JournalFile::Opened, PlatformError> JournalFile::open(const QString &path)
{
    const auto damage = unreadable(path);
    auto opened = damage ? std::variant<Opened, PlatformError>(*damage) : openAt(path);
    if (auto *error = std::get_if<PlatformError>(&opened)) {
        // Left as it is, it would turn the journal off at every start.
        auto aside = moveAside(path);
        if (auto *failed = std::get_if<PlatformError>(&aside)) {
            PlatformError both = *error;
            if (failed->code != ENOENT)
                both.description += "; " + failed->description;
            return both;
        }
        DraftJournal::SetAside setAside{std::get<QString>(aside), *error};
        opened = openAt(path);
        if (auto *again = std::get_if<PlatformError>(&opened))
            return *again;
        std::get<Opened>(opened).setAside = std::move(setAside);
    }
    return opened;
}

std::variant<std::vector<JournalEntry>, PlatformError> JournalFile::peek(const QString &path)
{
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

JournalFile::JournalFile(sqlite3 *db, const QString &path)
    : db_(db), checkpointer_(std::make_unique<JournalCheckpointer>(path, checkpointPages))
{
    sqlite3_wal_hook(
        db_,
        [](void *checkpointer, sqlite3 *, const char *, int pages) {
            static_cast<JournalCheckpointer *>(checkpointer)->walHolds(pages);
            return SQLITE_OK;
        },
        checkpointer_.get());
}

JournalFile::~JournalFile()
{
    // Its connection goes first: the writer's, the file's last, then
    // copies what is left as it closes.
    checkpointer_.reset();
    // A statement left unfinalized would keep the file open.
    for (auto &[sql, prepared] : statements_)
        sqlite3_finalize(prepared);
    sqlite3_close(db_);
}

std::variant<std::vector<JournalEntry>, PlatformError> JournalFile::unsent() const { return readAll(db_); }

sqlite3_stmt *JournalFile::statement(const char *sql)
{
    auto &prepared = statements_[sql];
    if (!prepared)
        sqlite3_prepare_v2(db_, sql, -1, &prepared, nullptr);
    else
        sqlite3_clear_bindings(prepared);
    return prepared;
}

std::optional<PlatformError> JournalFile::run(const char *sql, std::int64_t id)
{
    sqlite3_stmt *s = statement(sql);
    if (!s)
        return sqliteError(db_, sqlite3_errcode(db_));
    sqlite3_bind_int64(s, 1, id);
    return step(db_, s);
}

std::optional<PlatformError> JournalFile::begin() { return exec(db_, "BEGIN IMMEDIATE"); }

std::optional<PlatformError> JournalFile::commit() { return exec(db_, "COMMIT"); }

void JournalFile::rollback() { exec(db_, "ROLLBACK"); }

std::optional<std::int64_t> JournalFile::idOf(const std::string &key)
{
    sqlite3_stmt *s = statement("SELECT id FROM Draft WHERE key = ?");
    if (!s)
        return std::nullopt;
    bindText(s, 1, key);
    std::optional<std::int64_t> id;
    if (sqlite3_step(s) == SQLITE_ROW)
        id = sqlite3_column_int64(s, 0);
    sqlite3_reset(s);
    return id;
}

bool JournalFile::isSettled(std::int64_t id)
{
    sqlite3_stmt *s = statement("SELECT settled FROM Draft WHERE id = ?");
    if (!s)
        return false;
    sqlite3_bind_int64(s, 1, id);
    const bool settled = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) != 0;
    sqlite3_reset(s);
    return settled;
}

std::variant<std::int64_t, PlatformError> JournalFile::insert(const JournalEntry &fields, const QByteArray &body)
{
    return insertDraft(db_, fields, body);
}

std::optional<PlatformError> JournalFile::writeFields(std::int64_t id, const JournalEntry &fields)
{
    sqlite3_stmt *s = statement("UPDATE Draft SET domain = ?, authorID = ?, postID = ?, title = ?, subtitle = ?, "
                                "baseUpdatedAt = ?, sentDigests = ?, createSentAt = ?, settled = 0 WHERE id = ?");
    if (!s)
        return sqliteError(db_, sqlite3_errcode(db_));
    bindFields(s, 1, fields);
    sqlite3_bind_int64(s, 9, id);
    return step(db_, s);
}

std::optional<PlatformError> JournalFile::writeCopy(std::int64_t id, const QByteArray &body)
{
    if (auto error = run("DELETE FROM DraftEdit WHERE draft = ?", id))
        return error;
    sqlite3_stmt *s = statement("UPDATE DraftCopy SET body = ? WHERE draft = ?");
    if (!s)
        return sqliteError(db_, sqlite3_errcode(db_));
    sqlite3_bind_text(s, 1, body.constData(), int(body.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, id);
    return step(db_, s);
}

std::optional<PlatformError> JournalFile::appendEdit(std::int64_t id, const JournalEdit &edit)
{
    sqlite3_stmt *s = statement("INSERT INTO DraftEdit (draft, at, removed, inserted) VALUES (?, ?, ?, ?)");
    if (!s)
        return sqliteError(db_, sqlite3_errcode(db_));
    sqlite3_bind_int64(s, 1, id);
    sqlite3_bind_int64(s, 2, edit.at);
    sqlite3_bind_int64(s, 3, edit.removed);
    sqlite3_bind_text(s, 4, edit.inserted.constData(), int(edit.inserted.size()), SQLITE_STATIC);
    return step(db_, s);
}

std::optional<PlatformError> JournalFile::markSettled(std::int64_t id)
{
    return run("UPDATE Draft SET settled = 1 WHERE id = ?", id);
}

std::optional<PlatformError> JournalFile::drop(std::int64_t id)
{
    for (const char *sql : {"DELETE FROM DraftEdit WHERE draft = ?", "DELETE FROM DraftCopy WHERE draft = ?",
                            "DELETE FROM Draft WHERE id = ?"}) {
        if (auto error = run(sql, id))
            return error;
    }
    return std::nullopt;
}

} // namespace scrivo
