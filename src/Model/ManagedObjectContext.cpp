/*
 * Owns the Account and AppConfig objects read from a SqliteStore, keeping for each type a registry
 * of live objects and of deletions not yet saved, and turns all pending inserts, changes and
 * deletions into one StoreChanges commit on save. Fetches merge the store's rows with objects
 * already handed out, so unsaved edits survive a new fetch. An account's session identifier is
 * kept in the file when there is no SecretStore, and otherwise in the SecretStore, written before
 * the commit and undone when it fails, with keys journaled in the store so an interrupted save
 * leaves entries the next load can clean up. Objects count as saved only once the commit returns
 * their ids; then change flags clear, pending deletes are dropped and the change signals are
 * emitted.
 */
#include "Model/ManagedObjectContext.h"

#include "Model/SecretStore.h"
#include "Model/SqliteStore.h"

#include <QUuid>

#include <algorithm>

namespace scrivo {

namespace {

// The error the next fetch gives when failNextFetch_ is set, without the store being read at all.
const PlatformError injectedFetchFailure{"sqlite", 10, "disk I/O error"};

// With sidInFile false (a SecretStore is in use) the session is left out, so it never reaches the
// file; the secret key is left empty and save fills it in.
AccountRow rowOf(const Account &account, std::int64_t id, bool sidInFile)
{
    return {id,
            account.authorID(),
            account.domain(),
            account.email(),
            account.paidSubscriptionsEnabled(),
            sidInFile ? account.plumewaySid() : std::nullopt,
            std::string()};
}

// save passes 0 as the id of a config not yet saved and its row id otherwise.
AppConfigRow rowOf(const AppConfig &config, std::int64_t id)
{
    return {id,
            config.editorFont_(),
            config.emphasis_(),
            config.highlightColor_(),
            config.hr_(),
            config.listItem_(),
            config.startupWalkthroughDone(),
            config.strong_()};
}

} // namespace

// Unsaved inserts count as changes even with no field changed, so a new object alone makes save
// write.
template <class T>
bool ManagedObjectContext::Registry<T>::hasChanges() const
{
    return !pendingDeletes.empty()
        || std::any_of(live.begin(), live.end(), [](const auto &o) { return o->isInserted() || o->hasChanges(); });
}

// secretsAtLoad maps secret keys to the session values read at load; unreadSecrets holds the keys
// whose read did not finish. A null secrets means sessions are kept in the file.
ManagedObjectContext::ManagedObjectContext(SqliteStore &store, SecretStore *secrets,
                                           std::map<std::string, std::string> secretsAtLoad,
                                           std::set<std::string> unreadSecrets, QObject *parent)
    : QObject(parent)
    , store_(store)
    , secrets_(secrets)
    , secretsAtLoad_(std::move(secretsAtLoad))
    , unreadSecrets_(std::move(unreadSecrets))
{
}

ManagedObjectContext::~ManagedObjectContext() = default;

SecretStore *ManagedObjectContext::secrets()
{
    // decideSecrets_ is cleared before it is called, so it runs at most once, and its result, even
    // null, replaces secrets_ from then on.
    if (decideSecrets_)
        secrets_ = std::exchange(decideSecrets_, nullptr)();
    return secrets_;
}

std::shared_ptr<Account> ManagedObjectContext::accountFromRow(const AccountRow &row)
{
    std::shared_ptr<Account> account(new Account());
    account->authorID_ = row.authorID;
    account->domain_ = row.domain;
    account->email_ = row.email;
    account->paidSubscriptionsEnabled_ = row.paidSubscriptionsEnabled;
    account->secretKey_ = row.secretKey;
    // Reads secrets_ directly rather than through secrets(), so building an account never triggers
    // the keyring decision; with a store, an account whose key was not read at load starts without
    // a session.
    if (!secrets_) {
        account->plumewaySid_ = row.plumewaySid;
    } else if (auto found = secretsAtLoad_.find(row.secretKey); found != secretsAtLoad_.end()) {
        account->plumewaySid_ = found->second;
    }
    return account;
}

std::shared_ptr<AppConfig> ManagedObjectContext::appConfigFromRow(const AppConfigRow &row)
{
    // The stored fields are set directly rather than through update(), so a fetched config starts
    // without changes.
    std::shared_ptr<AppConfig> config(new AppConfig());
    config->storedEditorFont_ = row.editorFont_;
    config->storedEmphasis_ = row.emphasis_;
    config->storedHighlightColor_ = row.highlightColor_;
    config->storedHr_ = row.hr_;
    config->storedListItem_ = row.listItem_;
    config->startupWalkthroughDone_ = row.startupWalkthroughDone;
    config->storedStrong_ = row.strong_;
    return config;
}

// Rows already known keep their object (and any unsaved change in it); rows
// deleted but not yet saved are left out; unsaved inserts come last.
template <class T, class Row, class Make>
FetchResult<T> ManagedObjectContext::fetch(Registry<T> &registry, const std::vector<Row> &rows, Make make)
{
    FetchResult<T> result;
    auto withId = [](std::int64_t id) { return [id](const std::shared_ptr<T> &o) { return o->rowId_ == id; }; };
    for (const Row &row : rows) {
        // A row whose object was deleted but not yet saved is skipped even though the file still
        // holds it.
        if (std::any_of(registry.pendingDeletes.begin(), registry.pendingDeletes.end(), withId(row.id)))
            continue;
        // An object already handed out is reused as it is, so its unsaved edits are not
        // overwritten by the row's values.
        auto known = std::find_if(registry.live.begin(), registry.live.end(), withId(row.id));
        if (known != registry.live.end()) {
            result.objects.push_back(*known);
            continue;
        }
        std::shared_ptr<T> object = make(row);
        // Setting the row id makes isInserted() false, so the new object is not also appended
        // below as an insert.
        object->rowId_ = row.id;
        registry.live.push_back(object);
        result.objects.push_back(object);
    }
    // Example: rows with ids 1, 2 and 3, id 2 pending deletion, id 1 already known and one unsaved
    // insert give the known 1, a new object for 3, then the insert.
    for (const auto &object : registry.live)
        if (object->isInserted())
            result.objects.push_back(object);
    return result;
}

FetchResult<Account> ManagedObjectContext::fetchAccounts()
{
    // The flag is reset as it is read, so only one fetch fails per setting.
    if (std::exchange(failNextFetch_, false))
        return {{}, injectedFetchFailure};
    auto rows = store_.accounts();
    if (auto *error = std::get_if<PlatformError>(&rows))
        return {{}, *error};
    return fetch(accounts_, std::get<std::vector<AccountRow>>(rows),
                 [this](const AccountRow &row) { return accountFromRow(row); });
}

FetchResult<AppConfig> ManagedObjectContext::fetchAppConfigs()
{
    if (std::exchange(failNextFetch_, false))
        return {{}, injectedFetchFailure};
    auto rows = store_.appConfigs();
    if (auto *error = std::get_if<PlatformError>(&rows))
        return {{}, *error};
    return fetch(appConfigs_, std::get<std::vector<AppConfigRow>>(rows),
                 [this](const AppConfigRow &row) { return appConfigFromRow(row); });
}

std::shared_ptr<Account> ManagedObjectContext::insertAccount()
{
    std::shared_ptr<Account> account(new Account());
    // Each account gets its own keyring name before it is ever saved; the object stays an unsaved
    // insert until save.
    account->secretKey_ = "account-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    accounts_.live.push_back(account);
    emit accountsChanged();
    emit objectsChanged();
    return account;
}

std::variant<std::shared_ptr<Account>, Error>
ManagedObjectContext::insertAccountAndSave(const std::function<void(Account &)> &fill)
{
    std::shared_ptr<Account> account(new Account());
    account->secretKey_ = "account-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    // fill runs before the account joins the registry and no change signal is emitted; save then
    // writes every pending change in the context, not only this account.
    fill(*account);
    accounts_.live.push_back(account);
    if (auto error = save()) {
        // On failure the account is taken out again and marked deleted, so a caller still holding
        // it sees isDeleted().
        accounts_.live.erase(std::find(accounts_.live.begin(), accounts_.live.end(), account));
        account->deleted_ = true;
        return *error;
    }
    return account;
}

void ManagedObjectContext::takeSessionsRead(std::map<std::string, std::string> found, std::set<std::string> unread)
{
    for (const auto &account : accounts_.live) {
        auto value = found.find(account->secretKey_);
        // A session changed locally since the last save is kept over the value read.
        if (value != found.end() && !account->sidChanged_)
            account->plumewaySid_ = value->second;
    }
    // All values found are kept for accounts fetched later; the unread set is replaced, not
    // merged.
    for (auto &[key, value] : found)
        secretsAtLoad_[key] = std::move(value);
    unreadSecrets_ = std::move(unread);
}

bool ManagedObjectContext::sessionUnread(const Account &account) const
{
    return unreadSecrets_.count(account.secretKey_) > 0;
}

std::optional<Error> ManagedObjectContext::readSessionAgain(const std::shared_ptr<Account> &account)
{
    // Asked first: only an unread session may decide an undecided keyring.
    if (!account || !sessionUnread(*account) || !secrets())
        return std::nullopt;
    // On an error the key stays in the unread set, so the read can be tried again.
    auto read = secrets_->read(QString::fromStdString(account->secretKey_));
    if (auto *error = std::get_if<Error>(&read))
        return *error;
    // A read with no value leaves the account's session as it was.
    unreadSecrets_.erase(account->secretKey_);
    if (auto &value = std::get<std::optional<std::string>>(read); value && !account->sidChanged_)
        account->plumewaySid_ = *value;
    return std::nullopt;
}

std::shared_ptr<AppConfig> ManagedObjectContext::insertAppConfig()
{
    std::shared_ptr<AppConfig> config(new AppConfig());
    appConfigs_.live.push_back(config);
    emit appConfigsChanged();
    emit objectsChanged();
    return config;
}

template <class T>
bool ManagedObjectContext::remove(Registry<T> &registry, const std::shared_ptr<T> &object)
{
    auto found = std::find(registry.live.begin(), registry.live.end(), object);
    // Null, already deleted or unknown objects give false, and the callers then emit nothing.
    if (!object || found == registry.live.end())
        return false;
    registry.live.erase(found);
    // An insert that was never saved has nothing to remove from the file.
    if (object->rowId_ != 0)
        registry.pendingDeletes.push_back(object);
    object->deleted_ = true;
    return true;
}

void ManagedObjectContext::deleteObject(const std::shared_ptr<Account> &account)
{
    if (!remove(accounts_, account))
        return;
    emit accountsChanged();
    emit objectsChanged();
}

void ManagedObjectContext::deleteObject(const std::shared_ptr<AppConfig> &config)
{
    if (!remove(appConfigs_, config))
        return;
    emit appConfigsChanged();
    emit objectsChanged();
}

bool ManagedObjectContext::hasChanges() const
{
    return accounts_.hasChanges() || appConfigs_.hasChanges();
}

// Session identifiers are written before the file: if the commit then
// fails, the same writes are repeated by the next save. A new account's key
// is journaled in the file first, so a crash between the two leaves a note
// that the next load follows to remove the entry.
std::optional<Error> ManagedObjectContext::syncSecrets(const std::vector<std::shared_ptr<Account>> &inserted)
{
    // A save without a session to write leaves an undecided keyring unasked.
    const bool sessionChanged = std::any_of(accounts_.live.begin(), accounts_.live.end(),
                                            [](const auto &account) { return account->sidChanged_; });
    // A save with no session changed returns before secrets() so the keyring stays undecided.
    if (!sessionChanged || !secrets())
        return std::nullopt;
    // Only new accounts with a session to write have their key journaled, and this happens before
    // any keyring write.
    for (const auto &account : inserted)
        if (account->sidChanged_ && account->plumewaySid_)
            if (auto error = store_.journalSecretKey(account->secretKey_))
                return Error(*error);
    for (const auto &account : accounts_.live) {
        if (!account->sidChanged_)
            continue;
        const QString key = QString::fromStdString(account->secretKey_);
        // A session cleared locally removes the keyring entry instead of writing an empty one.
        auto error = account->plumewaySid_ ? secrets_->write(key, *account->plumewaySid_) : secrets_->remove(key);
        if (error) {
            // Only the new accounts' entries are undone; entries of existing accounts already
            // written stay and are written again by the next save.
            undoSecrets(inserted);
            return error;
        }
    }
    return std::nullopt;
}

// A save that failed: the new accounts' entries are owned by no row.
void ManagedObjectContext::undoSecrets(const std::vector<std::shared_ptr<Account>> &inserted)
{
    if (!secrets_)
        return;
    // remove gives an error or none; only a removal that succeeds settles the key in the store, so
    // a failed one keeps its journal note.
    for (const auto &account : inserted)
        if (!secrets_->remove(QString::fromStdString(account->secretKey_)))
            store_.settleSecretKey(account->secretKey_);
}

// After the deletions are stored. An entry that cannot be removed now stays
// in the journal for the next load.
void ManagedObjectContext::removeSecretsOf(const std::vector<std::shared_ptr<Account>> &deleted)
{
    for (const auto &account : deleted) {
        unreadSecrets_.erase(account->secretKey_);
        // The key leaves the unread set whether or not its entry can be removed.
        if (secrets() && !secrets_->remove(QString::fromStdString(account->secretKey_)))
            store_.settleSecretKey(account->secretKey_);
    }
}

std::optional<Error> ManagedObjectContext::save()
{
    // With nothing to save neither the keyring nor the file is touched.
    if (!hasChanges())
        return std::nullopt;
    std::vector<std::shared_ptr<Account>> newAccounts;
    for (const auto &account : accounts_.live)
        if (account->isInserted())
            newAccounts.push_back(account);
    if (auto error = syncSecrets(newAccounts))
        return error;
    // The commit is made to fail only after the secrets are written, so the undo path for them
    // runs.
    if (std::exchange(failNextSave_, false))
        store_.failNextCommit();

    const bool sidInFile = secrets_ == nullptr;
    StoreChanges changes;
    std::vector<std::shared_ptr<Account>> insertedAccounts;
    std::vector<std::shared_ptr<AppConfig>> insertedConfigs;
    for (const auto &account : accounts_.live) {
        AccountRow row = rowOf(*account, account->rowId_, sidInFile);
        // rowOf leaves the secret key empty; every account row carries its key here.
        row.secretKey = account->secretKey_;
        if (account->isInserted()) {
            changes.insertedAccounts.push_back(std::move(row));
            insertedAccounts.push_back(account);
        } else if (account->hasChanges()) {
            changes.updatedAccounts.push_back(std::move(row));
        }
    }
    for (const auto &account : accounts_.pendingDeletes)
        changes.deletedAccounts.push_back(account->rowId_);
    for (const auto &config : appConfigs_.live) {
        if (config->isInserted()) {
            changes.insertedAppConfigs.push_back(rowOf(*config, 0));
            insertedConfigs.push_back(config);
        } else if (config->hasChanges()) {
            changes.updatedAppConfigs.push_back(rowOf(*config, config->rowId_));
        }
    }
    for (const auto &config : appConfigs_.pendingDeletes)
        changes.deletedAppConfigs.push_back(config->rowId_);
    // With a SecretStore the same commit journals the deleted accounts' keys, for removal
    // afterwards, and settles the keys syncSecrets journaled for new accounts.
    if (secrets_) {
        for (const auto &account : accounts_.pendingDeletes)
            changes.journaledSecretKeys.push_back(account->secretKey_);
        for (const auto &account : newAccounts)
            changes.settledSecretKeys.push_back(account->secretKey_);
    }

    // Taken before the flags are cleared below, after which both would read false.
    const bool accountsTouched = accounts_.hasChanges();
    const bool configsTouched = appConfigs_.hasChanges();
    auto committed = store_.commit(changes);
    if (auto *error = std::get_if<PlatformError>(&committed)) {
        // The keyring entries just written for new accounts are removed, since no row owns them.
        undoSecrets(newAccounts);
        return Error(*error);
    }

    // Only now, with the file written, do the objects count as saved.
    const auto &ids = std::get<SqliteStore::Committed>(committed);
    // The store gives ids in the order the insert rows were added, so the i-th id belongs to the
    // i-th inserted object.
    for (std::size_t i = 0; i < insertedAccounts.size(); ++i)
        insertedAccounts[i]->rowId_ = ids.accountIds[i];
    for (std::size_t i = 0; i < insertedConfigs.size(); ++i)
        insertedConfigs[i]->rowId_ = ids.appConfigIds[i];
    for (const auto &account : accounts_.live)
        account->changed_ = account->sidChanged_ = false;
    for (const auto &config : appConfigs_.live)
        config->changed_ = false;
    // The keyring entries of deleted accounts are removed only now, after the rows are gone from
    // the file.
    const auto deletedAccounts = std::exchange(accounts_.pendingDeletes, {});
    appConfigs_.pendingDeletes.clear();
    removeSecretsOf(deletedAccounts);

    if (accountsTouched)
        emit accountsChanged();
    if (configsTouched)
        emit appConfigsChanged();
    emit objectsChanged();
    emit didSave();
    return std::nullopt;
}

} // namespace scrivo
