#pragma once

#include "Model/ManagedObjectContext.h"
#include "Model/SqliteStore.h"
#include "Reactive/Error.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace scrivo {

class SecretStore;
class SqliteStore;

struct PersistentContainerOptions {
    // Folder of the store file; empty means the application's XDG data folder
    // (QStandardPaths::AppDataLocation, so the application name must be set).
    QString directory;
    // Service name of the Secret Service entries.
    QString secretService = QStringLiteral("Scrivo");
    // How long one Secret Service call may take before it counts as failed.
    std::chrono::milliseconds secretTimeLimit = std::chrono::seconds(5);
    // Test seam: false behaves as if the Secret Service probe had failed.
    bool trySecretService = true;
    // The program's start: stored sessions are not read at load but by
    // readDeferredSessions() once the first window is up (or when a page
    // needs one first); until then they are unread.
    bool readSessionsLater = false;
};

// Why the store could not be loaded. The program cannot run without it.
struct StoreLoadError {
    PlatformError error;
    std::string userInfo;  // where it happened, for the report

    // "Unresolved error <error>, <user info>"
    std::string message() const;
};

// The persistent container "Scrivo": one SQLite file, owner-only, holding the
// Account and AppConfig entities, and the view context over it. Session
// identifiers live in the Secret Service when one works (decided by a write
// and read-back: at load when a session is stored, else when the first one is
// written), else in the file, which standard error then says once.
class PersistentContainer {
public:
    static constexpr const char *name = "Scrivo";

    // Opens or creates the store, and reads every stored session identifier
    // once, before any window needs it (unless `readSessionsLater`).
    static std::variant<std::unique_ptr<PersistentContainer>, StoreLoadError>
    load(const PersistentContainerOptions &options = {});

    // The slow part of a load: the folder and the store file, opened or made.
    // It touches nothing else, so it may run on another thread while the
    // program starts; load() with it does the rest.
    struct StoreFile {
        QString fileName;
        // A damaged store file is an error, and is left as it is.
        std::variant<std::unique_ptr<SqliteStore>, PlatformError> opened;
        // A data folder or store file that cannot be written does not stop
        // the program: the store is then made in memory, for this run only,
        // and this says why (the folder or file and the system's reason).
        std::optional<std::string> inMemoryBecause;
    };
    // `directory` as in the options: empty means defaultDirectory().
    static StoreFile openStoreFile(const QString &directory);
    static std::variant<std::unique_ptr<PersistentContainer>, StoreLoadError>
    load(const PersistentContainerOptions &options, StoreFile file);
    // The application's XDG data folder, where load() keeps the store when
    // no folder is given; empty when none is known.
    static QString defaultDirectory();
    ~PersistentContainer();

    ManagedObjectContext &viewContext() { return *viewContext_; }
    // Asks the keyring what load() left for later, as load() would have.
    void readDeferredSessions();
    const QString &fileName() const { return fileName_; }
    // Why nothing is stored on this computer in this run; none while the
    // store is the file.
    const std::optional<std::string> &inMemoryBecause() const { return inMemoryBecause_; }
    // Both decide whether a Secret Service works when that is still open
    // (nothing was stored at load, and no session has been written since).
    bool keepsSecretsInSecretService() { return decideSecrets() != nullptr; }
    // The Secret Service in use, if any (tests change its time limit and
    // wait for its late jobs).
    SecretStore *secretStore() { return decideSecrets(); }
    SqliteStore &storeForTesting() { return *store_; }

private:
    PersistentContainer() = default;
    SecretStore *decideSecrets();

    QString fileName_;
    std::optional<std::string> inMemoryBecause_;
    std::unique_ptr<SqliteStore> store_;
    std::unique_ptr<SecretStore> secrets_;
    // The Secret Service not asked yet: nothing stored needed it at load.
    std::unique_ptr<SecretStore> undecided_;
    // Sessions were stored at load, and left for readDeferredSessions().
    bool sessionsDeferred_ = false;
    std::unique_ptr<ManagedObjectContext> viewContext_;
};

} // namespace scrivo
