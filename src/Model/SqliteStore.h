#pragma once

#include "Reactive/Error.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace scrivo {

// One stored row of the "Account" entity. `secretKey` names the account's
// entry in the Secret Service; `plumewaySid` is only set in the file when no
// Secret Service works.
struct AccountRow {
    std::int64_t id = 0;
    std::int64_t authorID = -1;
    std::optional<std::string> domain;
    std::optional<std::string> email;
    bool paidSubscriptionsEnabled = false;
    std::optional<std::string> plumewaySid;
    std::string secretKey;
};

// One stored row of the "AppConfig" entity.
struct AppConfigRow {
    std::int64_t id = 0;
    std::optional<std::string> editorFont_;
    std::optional<std::string> emphasis_;
    std::optional<std::string> highlightColor_;
    std::optional<std::string> hr_;
    std::optional<std::string> listItem_;
    bool startupWalkthroughDone = false;
    std::optional<std::string> strong_;
};

// Everything one save writes, applied in one transaction.
struct StoreChanges {
    std::vector<AccountRow> insertedAccounts;   // ids are ignored
    std::vector<AccountRow> updatedAccounts;
    std::vector<std::int64_t> deletedAccounts;
    std::vector<AppConfigRow> insertedAppConfigs;
    std::vector<AppConfigRow> updatedAppConfigs;
    std::vector<std::int64_t> deletedAppConfigs;
    // Secret Service entries that may outlive their row (those of deleted
    // accounts) go into the journal; those now owned by a stored row leave it.
    std::vector<std::string> journaledSecretKeys;
    std::vector<std::string> settledSecretKeys;
};

// The SQLite file behind the persistent container: rows in, rows out, bound
// parameters only. Used on the main thread.
class SqliteStore {
public:
    static constexpr int busyTimeoutMilliseconds = 5000;

    // Opens (creating when missing) the file, owner-only, and sets up the tables.
    static std::variant<std::unique_ptr<SqliteStore>, PlatformError> open(const QString &fileName);
    // The same tables in memory, for a run that can store nothing on disk:
    // everything works, and goes with the program.
    static std::variant<std::unique_ptr<SqliteStore>, PlatformError> openInMemory();
    ~SqliteStore();
    SqliteStore(const SqliteStore &) = delete;
    SqliteStore &operator=(const SqliteStore &) = delete;

    std::variant<std::vector<AccountRow>, PlatformError> accounts() const;
    std::variant<std::vector<AppConfigRow>, PlatformError> appConfigs() const;

    struct Committed {
        std::vector<std::int64_t> accountIds;    // of insertedAccounts, in order
        std::vector<std::int64_t> appConfigIds;  // of insertedAppConfigs, in order
    };
    // All or nothing: on failure the file is left as it was.
    std::variant<Committed, PlatformError> commit(const StoreChanges &changes);

    // The journal of Secret Service entries that no stored account may own:
    // a key goes in (and is written to disk) before its entry is written,
    // and leaves once a row owns the entry or the entry is gone. So an entry
    // is never left behind by a crash between the keyring and the file.
    std::optional<PlatformError> journalSecretKey(const std::string &key);
    std::optional<PlatformError> settleSecretKey(const std::string &key);
    // Journaled keys that no account row names.
    std::variant<std::vector<std::string>, PlatformError> unsettledSecretKeys() const;

    // How long a statement waits for another connection's lock.
    std::chrono::milliseconds busyTimeout() const;

    // Moves a session identifier out of the file once the Secret Service holds it.
    std::optional<PlatformError> clearStoredSid(std::int64_t accountId);

    // Test seam: the next commit fails just before it would be made durable.
    void failNextCommit() { failNextCommit_ = true; }
    // Test seam: runs just before the next commit is made durable (a test
    // ends the process there, as a crash would).
    void beforeNextCommitForTesting(std::function<void()> hook) { beforeNextCommit_ = std::move(hook); }

private:
    explicit SqliteStore(sqlite3 *db) : db_(db) {}
    std::optional<PlatformError> exec(const char *sql);

    sqlite3 *db_;
    bool failNextCommit_ = false;
    std::function<void()> beforeNextCommit_;
};

} // namespace scrivo
