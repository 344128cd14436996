/*
 * Keeps accounts, app settings and a journal of secret keys in one SQLite file, or in memory for
 * openInMemory. open makes the file owner-only before SQLite touches it, turns on secure deletion
 * and delete-mode journaling, then runs the schema. Reads and writes go through the local
 * Statement wrapper, which keeps the first error through binds and steps, so a caller checks once
 * at the end. commit applies a whole StoreChanges in one immediate transaction, in a fixed order,
 * rolls back on the first failure, and returns the ids of inserted rows in the order they were
 * given.
 */
#include "Model/SqliteStore.h"

#include "Model/PrivateFolder.h"

#include <sqlite3.h>

#include <utility>

namespace scrivo {

namespace {

// One transaction: a new store's tables are made with one write to the disk
// rather than one each.
const char *const schema = R"sql(
BEGIN;
CREATE TABLE IF NOT EXISTS Account (
    id INTEGER PRIMARY KEY,
    authorID INTEGER NOT NULL,
    domain TEXT,
    email TEXT,
    paidSubscriptionsEnabled INTEGER NOT NULL,
    plumewaySid TEXT,
    secretKey TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS AppConfig (
    id INTEGER PRIMARY KEY,
    editorFont_ TEXT,
    emphasis_ TEXT,
    highlightColor_ TEXT,
    hr_ TEXT,
    listItem_ TEXT,
    startupWalkthroughDone INTEGER NOT NULL,
    strong_ TEXT
);
CREATE TABLE IF NOT EXISTS SecretJournal (
    secretKey TEXT PRIMARY KEY
);
COMMIT;
)sql";

// With a connection the message is that connection's last error; without one (opening failed
// before making it) it is the generic text for the code.
PlatformError sqliteError(sqlite3 *db, int code)
{
    return PlatformError{"sqlite", code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
}

// A prepared statement that binds by position and finalises itself.
class Statement {
public:
    // The prepare result goes into rc_: a statement that failed to prepare turns every later bind
    // and step into a no-op, and error() reports the prepare failure.
    Statement(sqlite3 *db, const char *sql) : db_(db) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // SQLITE_ROW and SQLITE_DONE count as ok because step() leaves them in rc_; any other code is
    // the first failure and stays there.
    bool ok() const { return rc_ == SQLITE_OK || rc_ == SQLITE_ROW || rc_ == SQLITE_DONE; }
    PlatformError error() const { return sqliteError(db_, rc_); }

    Statement &bind(std::int64_t value)
    {
        // SQLite numbers placeholders from 1, so index_ is pre-incremented from 0; binds must come
        // in the order of the question marks.
        if (ok())
            rc_ = sqlite3_bind_int64(stmt_, ++index_, value);
        return *this;
    }
    Statement &bind(const std::optional<std::string> &value)
    {
        if (!ok())
            return *this;
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary optional such as the wrapped
        // secretKey may go away after this call; an empty optional binds NULL.
        rc_ = value ? sqlite3_bind_text(stmt_, ++index_, value->data(), int(value->size()), SQLITE_TRANSIENT)
                    : sqlite3_bind_null(stmt_, ++index_);
        return *this;
    }

    // True while a row is available; errors end the loop and stay in ok()/error().
    bool step()
    {
        if (!ok())
            return false;
        // Once the statement is done rc_ holds SQLITE_DONE, so ok() stays true while step()
        // returns false and the caller's loop ends.
        rc_ = sqlite3_step(stmt_);
        return rc_ == SQLITE_ROW;
    }

    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::optional<std::string> text(int column) const
    {
        // NULL comes back as none, distinct from an empty string; the byte count keeps text with
        // embedded zero bytes whole.
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL)
            return std::nullopt;
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
        return std::string(bytes ? bytes : "", std::size_t(sqlite3_column_bytes(stmt_, column)));
    }

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
    int rc_ = SQLITE_OK;
    int index_ = 0;
};

// Runs a statement that returns no rows.
std::optional<PlatformError> run(Statement &statement)
{
    // One step is enough for INSERT, UPDATE and DELETE; success is judged by ok(), so SQLITE_DONE
    // counts as success.
    statement.step();
    if (!statement.ok())
        return statement.error();
    return std::nullopt;
}

void bindAccount(Statement &s, const AccountRow &row)
{
    // The order matches the column lists of commit's INSERT and UPDATE; UPDATE binds id after
    // these for its WHERE. secretKey is wrapped so it binds as text, never NULL, keeping the
    // column's NOT NULL.
    s.bind(row.authorID).bind(row.domain).bind(row.email).bind(std::int64_t(row.paidSubscriptionsEnabled))
        .bind(row.plumewaySid).bind(std::optional<std::string>(row.secretKey));
}

void bindAppConfig(Statement &s, const AppConfigRow &row)
{
    // Same order as AppConfig's INSERT and UPDATE columns, with the flag stored as 0 or 1.
    s.bind(row.editorFont_).bind(row.emphasis_).bind(row.highlightColor_).bind(row.hr_).bind(row.listItem_)
        .bind(std::int64_t(row.startupWalkthroughDone)).bind(row.strong_);
}

} // namespace

std::variant<std::unique_ptr<SqliteStore>, PlatformError> SqliteStore::open(const QString &fileName)
{
    // SQLite gives its journal files the mode of the database file.
    if (auto error = makePrivateFile(fileName))
        return *error;
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE the file must already exist, which makePrivateFile made sure of;
    // NOFOLLOW refuses a symbolic link, FULLMUTEX serialises use of the connection across threads.
    const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        PlatformError error = sqliteError(db, rc);
        // The message is taken from the handle before it is closed, since a failed open may still
        // hand one back.
        sqlite3_close(db);
        return error;
    }
    // Another connection to the file (a tool, or a program starting up
    // while this one still runs) holds its lock briefly: wait for it rather
    // than fail with "database is locked".
    sqlite3_busy_timeout(db, busyTimeoutMilliseconds);
    // From here the store owns the connection, so each early return below closes it through the
    // destructor.
    std::unique_ptr<SqliteStore> store(new SqliteStore(db));
    // secure_delete overwrites removed rows, so a deleted account leaves no
    // trace in free pages; the rollback journal is removed after each commit.
    for (const char *sql : {"PRAGMA secure_delete = ON", "PRAGMA journal_mode = DELETE", schema})
        if (auto error = store->exec(sql))
            return *error;
    return store;
}

std::variant<std::unique_ptr<SqliteStore>, PlatformError> SqliteStore::openInMemory()
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        PlatformError error = sqliteError(db, rc);
        sqlite3_close(db);
        return error;
    }
    std::unique_ptr<SqliteStore> store(new SqliteStore(db));
    if (auto error = store->exec(schema))
        return *error;
    return store;
}

SqliteStore::~SqliteStore()
{
    sqlite3_close(db_);
}

std::optional<PlatformError> SqliteStore::exec(const char *sql)
{
    char *message = nullptr;
    // sqlite3_exec runs every statement in the text, so the schema's BEGIN to COMMIT goes in one
    // call; SQLite allocates message, freed below.
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK)
        return std::nullopt;
    PlatformError error{"sqlite", rc, message ? message : sqlite3_errstr(rc)};
    sqlite3_free(message);
    return error;
}

std::variant<std::vector<AccountRow>, PlatformError> SqliteStore::accounts() const
{
    Statement s(db_, "SELECT id, authorID, domain, email, paidSubscriptionsEnabled, plumewaySid, secretKey "
                     "FROM Account ORDER BY id");
    std::vector<AccountRow> rows;
    while (s.step())
        rows.push_back({s.integer(0), s.integer(1), s.text(2), s.text(3), s.integer(4) != 0, s.text(5),
                        s.text(6).value_or("")});
    if (!s.ok())
        return s.error();
    return rows;
}

std::variant<std::vector<AppConfigRow>, PlatformError> SqliteStore::appConfigs() const
{
    Statement s(db_, "SELECT id, editorFont_, emphasis_, highlightColor_, hr_, listItem_, startupWalkthroughDone, "
                     "strong_ FROM AppConfig ORDER BY id");
    std::vector<AppConfigRow> rows;
    while (s.step())
        rows.push_back({s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.integer(6) != 0,
                        s.text(7)});
    if (!s.ok())
        return s.error();
    return rows;
}

std::variant<SqliteStore::Committed, PlatformError> SqliteStore::commit(const StoreChanges &changes)
{
    // IMMEDIATE takes the write lock up front, so a busy file is waited for (busy timeout) before
    // any change rather than failing partway through.
    if (auto error = exec("BEGIN IMMEDIATE"))
        return *error;
    // The rollback's own result is ignored: the first error is the one returned.
    auto fail = [this](PlatformError error) {
        exec("ROLLBACK");
        return error;
    };

    Committed committed;
    for (const AccountRow &row : changes.insertedAccounts) {
        Statement s(db_, "INSERT INTO Account (authorID, domain, email, paidSubscriptionsEnabled, plumewaySid, "
                         "secretKey) VALUES (?, ?, ?, ?, ?, ?)");
        bindAccount(s, row);
        if (auto error = run(s))
            return fail(*error);
        // Ids line up with insertedAccounts: accountIds[i] is the row made from
        // insertedAccounts[i].
        committed.accountIds.push_back(sqlite3_last_insert_rowid(db_));
    }
    for (const AccountRow &row : changes.updatedAccounts) {
        Statement s(db_, "UPDATE Account SET authorID = ?, domain = ?, email = ?, paidSubscriptionsEnabled = ?, "
                         "plumewaySid = ?, secretKey = ? WHERE id = ?");
        bindAccount(s, row);
        s.bind(row.id);
        if (auto error = run(s))
            return fail(*error);
    }
    for (std::int64_t id : changes.deletedAccounts) {
        Statement s(db_, "DELETE FROM Account WHERE id = ?");
        s.bind(id);
        if (auto error = run(s))
            return fail(*error);
    }
    for (const std::string &key : changes.journaledSecretKeys) {
        // OR IGNORE makes journaling a key already present a no-op instead of a primary-key
        // failure.
        Statement s(db_, "INSERT OR IGNORE INTO SecretJournal (secretKey) VALUES (?)");
        s.bind(std::optional<std::string>(key));
        if (auto error = run(s))
            return fail(*error);
    }
    // Settling runs after journaling, so a key both journaled and settled in one commit ends up
    // absent.
    for (const std::string &key : changes.settledSecretKeys) {
        Statement s(db_, "DELETE FROM SecretJournal WHERE secretKey = ?");
        s.bind(std::optional<std::string>(key));
        if (auto error = run(s))
            return fail(*error);
    }
    for (const AppConfigRow &row : changes.insertedAppConfigs) {
        Statement s(db_, "INSERT INTO AppConfig (editorFont_, emphasis_, highlightColor_, hr_, listItem_, "
                         "startupWalkthroughDone, strong_) VALUES (?, ?, ?, ?, ?, ?, ?)");
        bindAppConfig(s, row);
        if (auto error = run(s))
            return fail(*error);
        committed.appConfigIds.push_back(sqlite3_last_insert_rowid(db_));
    }
    for (const AppConfigRow &row : changes.updatedAppConfigs) {
        Statement s(db_, "UPDATE AppConfig SET editorFont_ = ?, emphasis_ = ?, highlightColor_ = ?, hr_ = ?, "
                         "listItem_ = ?, startupWalkthroughDone = ?, strong_ = ? WHERE id = ?");
        bindAppConfig(s, row);
        s.bind(row.id);
        if (auto error = run(s))
            return fail(*error);
    }
    for (std::int64_t id : changes.deletedAppConfigs) {
        Statement s(db_, "DELETE FROM AppConfig WHERE id = ?");
        s.bind(id);
        if (auto error = run(s))
            return fail(*error);
    }

    // exchange empties the hook first, so it runs once, inside the open transaction and before
    // COMMIT.
    if (auto hook = std::exchange(beforeNextCommit_, nullptr))
        hook();
    // Forces one simulated I/O failure, rolled back like a real one, and clears itself so the next
    // commit goes through.
    if (failNextCommit_) {
        failNextCommit_ = false;
        return fail(PlatformError{"sqlite", SQLITE_IOERR, "disk I/O error"});
    }
    if (auto error = exec("COMMIT"))
        return fail(*error);
    return committed;
}

std::optional<PlatformError> SqliteStore::journalSecretKey(const std::string &key)
{
    Statement s(db_, "INSERT OR IGNORE INTO SecretJournal (secretKey) VALUES (?)");
    s.bind(std::optional<std::string>(key));
    return run(s);
}

std::optional<PlatformError> SqliteStore::settleSecretKey(const std::string &key)
{
    Statement s(db_, "DELETE FROM SecretJournal WHERE secretKey = ?");
    s.bind(std::optional<std::string>(key));
    return run(s);
}

std::variant<std::vector<std::string>, PlatformError> SqliteStore::unsettledSecretKeys() const
{
    // Only journaled keys that no Account row still uses, sorted; a key an account holds is not
    // reported.
    Statement s(db_, "SELECT secretKey FROM SecretJournal WHERE secretKey NOT IN (SELECT secretKey FROM Account) "
                     "ORDER BY secretKey");
    std::vector<std::string> keys;
    while (s.step())
        keys.push_back(s.text(0).value_or(""));
    if (!s.ok())
        return s.error();
    return keys;
}

std::chrono::milliseconds SqliteStore::busyTimeout() const
{
    Statement s(db_, "PRAGMA busy_timeout");
    return std::chrono::milliseconds(s.step() ? s.integer(0) : 0);
}

std::optional<PlatformError> SqliteStore::clearStoredSid(std::int64_t accountId)
{
    // An id with no row changes nothing and is not an error.
    Statement s(db_, "UPDATE Account SET plumewaySid = NULL WHERE id = ?");
    s.bind(accountId);
    return run(s);
}

} // namespace scrivo
