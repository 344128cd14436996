#pragma once

// The view context: the one place where stored objects are fetched, inserted,
// deleted and saved. Main thread only.
//
//   PersistentContainer::load(...)  opens the store; container->viewContext()
//                                   is the context every store and view uses.
//   fetchAccounts() / fetchAppConfigs()
//       every object of the entity: the saved ones in store order, then the
//       unsaved inserts; pending deletions are left out. The same row always
//       comes back as the same object (identity = the shared_ptr). A failed
//       fetch returns no objects and the error.
//   Account::fetchFirst(context), AppConfig::fetchOrCreate(context)
//       the shared helpers built on the fetches.
//   insertAccount() / insertAppConfig()
//       a new object owned by the context, written by the next save().
//   deleteObject(object)
//       removes it from fetch results at once and from the file at the next
//       save; a deleted Account's session identifier leaves the Secret
//       Service right after that save (or, should that fail, at the next
//       load: the journal in the file remembers it). Holders of the object keep a valid value that
//       reports isDeleted().
//   Attribute setters on the objects mark them changed; save() writes every
//   insert, change and deletion in one transaction. A failed save changes
//   nothing in the file, keeps every change for the next save and returns
//   the error.
//   Signals (the "live fetch"): accountsChanged() / appConfigsChanged() after
//   an insert or delete of that entity and after a save that wrote it;
//   objectsChanged() after every insert, delete and successful save; didSave()
//   after a successful save. Re-fetch in the slot.
//   failNextFetch() / failNextSave(): test seams, the next call fails.

#include "Model/Account.h"
#include "Model/AppConfig.h"
#include "Reactive/Error.h"

#include <QObject>

#include <functional>
#include <map>
#include <set>
#include <variant>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scrivo {

class SecretStore;
class SqliteStore;
struct AccountRow;
struct AppConfigRow;

template <class T>
struct FetchResult {
    std::vector<std::shared_ptr<T>> objects;
    std::optional<Error> error;
};

class ManagedObjectContext : public QObject {
    Q_OBJECT
public:
    // `secrets` is null when no Secret Service works: session identifiers are
    // then kept in the file. `secretsAtLoad` maps an account's secret key to
    // the identifier read from the Secret Service when the store was loaded.
    // `unreadSecrets` names the entries that could not be read at load (the
    // keyring did not answer in time): not "no session", but one to read
    // again when it is needed.
    ManagedObjectContext(SqliteStore &store, SecretStore *secrets,
                         std::map<std::string, std::string> secretsAtLoad, std::set<std::string> unreadSecrets = {},
                         QObject *parent = nullptr);
    ~ManagedObjectContext() override;
    // For a store with no session to read: the Secret Service is decided by
    // `decide` only when a session is first written or removed, so that a
    // keyring is not asked (nor its password prompt raised) before a log-in.
    void decideSecretsOnFirstUse(std::function<SecretStore *()> decide) { decideSecrets_ = std::move(decide); }
    // Sessions read from the Secret Service after the load: each account that
    // has not set its own since takes its value; `unread` are those that could
    // not be read (read again when needed).
    void takeSessionsRead(std::map<std::string, std::string> found, std::set<std::string> unread);
    // Decides the Secret Service now if that is still open.
    void decideSecrets() { secrets(); }

    FetchResult<Account> fetchAccounts();
    FetchResult<AppConfig> fetchAppConfigs();

    std::shared_ptr<Account> insertAccount();
    // Inserts an Account that `fill` sets up and saves at once. Views hear of
    // it (accountsChanged) only once it is stored; when the save fails,
    // nothing of it is left, in the file or in the Secret Service.
    std::variant<std::shared_ptr<Account>, Error> insertAccountAndSave(const std::function<void(Account &)> &fill);

    // Whether the account's session identifier could not be read yet.
    bool sessionUnread(const Account &account) const;
    // Reads the session identifier of an account whose entry could not be
    // read before; none when it is now known (or there is none), the error
    // when it still cannot be read.
    std::optional<Error> readSessionAgain(const std::shared_ptr<Account> &account);
    // A failure of readSessionAgain() in the words a page shows.
    static ScrivoError sessionReadFailure(const Error &error)
    {
        return ScrivoError{"The session could not be read from the keyring: " + messageOf(error) + "."};
    }
    std::shared_ptr<AppConfig> insertAppConfig();

    void deleteObject(const std::shared_ptr<Account> &account);
    void deleteObject(const std::shared_ptr<AppConfig> &config);

    bool hasChanges() const;
    std::optional<Error> save();

    void failNextFetch() { failNextFetch_ = true; }
    void failNextSave() { failNextSave_ = true; }

signals:
    void objectsChanged();
    void accountsChanged();
    void appConfigsChanged();
    void didSave();

private:
    template <class T>
    struct Registry {
        std::vector<std::shared_ptr<T>> live;            // saved and inserted, not deleted
        std::vector<std::shared_ptr<T>> pendingDeletes;  // saved objects deleted since
        bool hasChanges() const;
    };

    // The Secret Service in use, asked for first (and so decided) on the
    // first need when the context was made without one decided.
    SecretStore *secrets();
    std::shared_ptr<Account> accountFromRow(const AccountRow &row);
    std::shared_ptr<AppConfig> appConfigFromRow(const AppConfigRow &row);
    std::optional<Error> syncSecrets(const std::vector<std::shared_ptr<Account>> &inserted);
    void undoSecrets(const std::vector<std::shared_ptr<Account>> &inserted);
    void removeSecretsOf(const std::vector<std::shared_ptr<Account>> &deleted);
    template <class T, class Row, class Make>
    FetchResult<T> fetch(Registry<T> &registry, const std::vector<Row> &rows, Make make);
    template <class T>
    bool remove(Registry<T> &registry, const std::shared_ptr<T> &object);

    SqliteStore &store_;
    SecretStore *secrets_;
    std::function<SecretStore *()> decideSecrets_;
    std::map<std::string, std::string> secretsAtLoad_;
    std::set<std::string> unreadSecrets_;
    Registry<Account> accounts_;
    Registry<AppConfig> appConfigs_;
    bool failNextFetch_ = false;
    bool failNextSave_ = false;
};

} // namespace scrivo
