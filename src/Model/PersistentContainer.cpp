#include "Model/PersistentContainer.h"

#include "Model/PrivateFolder.h"
#include "Model/SecretStore.h"
#include "Model/SqliteStore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

namespace scrivo {

namespace {

// Reads every account's session identifier. Identifiers that an earlier run
// had to keep in the file move into the Secret Service now that it works.
// An entry that cannot be read is noted as unread, to be read when needed.
std::map<std::string, std::string> loadSecrets(SqliteStore &store, SecretStore &secrets,
                                               const std::vector<AccountRow> &rows, std::set<std::string> &unread)
{
    std::map<std::string, std::string> found;
    for (const AccountRow &row : rows) {
        const QString key = QString::fromStdString(row.secretKey);
        if (row.plumewaySid) {
            if (!secrets.write(key, *row.plumewaySid) && !store.clearStoredSid(row.id)) {
                found[row.secretKey] = *row.plumewaySid;
                continue;
            }
        }
        auto read = secrets.read(key);
        if (auto *value = std::get_if<std::optional<std::string>>(&read); value && *value)
            found[row.secretKey] = **value;
        else if (row.plumewaySid)
            found[row.secretKey] = *row.plumewaySid;
        else if (std::holds_alternative<Error>(read))
            unread.insert(row.secretKey);
    }
    return found;
}

// Entries of this program that no stored account owns: left by a crash
// between writing an entry and storing its account, or by a removal that
// failed after a log-out.
void removeUnownedSecrets(SqliteStore &store, SecretStore &secrets)
{
    auto keys = store.unsettledSecretKeys();
    if (auto *list = std::get_if<std::vector<std::string>>(&keys))
        for (const std::string &key : *list)
            if (!secrets.remove(QString::fromStdString(key)))
                store.settleSecretKey(key);
}

void sayNoSecretService(bool inMemory)
{
    std::fputs(inMemory ? "Scrivo: no Secret Service is available; the session identifier is kept in memory "
                          "until the program ends.\n"
                        : "Scrivo: no Secret Service is available; the session identifier is kept in the "
                          "owner-only store file instead.\n",
               stderr);
    std::fflush(stderr);
}

// A store file that cannot be opened for writing (as against a damaged one).
bool cannotBeWritten(const PlatformError &error)
{
    if (error.domain == "posix")
        return true;
    switch (error.code & 0xff) {
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_FULL:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string StoreLoadError::message() const
{
    return "Unresolved error " + error.description + ", " + userInfo;
}

QString PersistentContainer::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

PersistentContainer::StoreFile PersistentContainer::openStoreFile(const QString &folder)
{
    const QString directory = folder.isEmpty() ? defaultDirectory() : folder;
    StoreFile file{QDir(directory).filePath(QString::fromLatin1(name) + ".sqlite"), nullptr, std::nullopt};
    if (directory.isEmpty()) {
        file.inMemoryBecause = "No data folder is known";
    } else if (auto error = makePrivateFolder(directory)) {
        file.inMemoryBecause = error->description;
    } else {
        file.opened = SqliteStore::open(file.fileName);
        if (auto *failed = std::get_if<PlatformError>(&file.opened); failed && cannotBeWritten(*failed)) {
            const std::string reason =
                failed->domain == "posix" ? std::strerror(int(failed->code)) : failed->description;
            file.inMemoryBecause = "Cannot open the store file " + file.fileName.toStdString() + ": " + reason;
        }
    }
    if (file.inMemoryBecause)
        file.opened = SqliteStore::openInMemory();
    return file;
}

std::variant<std::unique_ptr<PersistentContainer>, StoreLoadError>
PersistentContainer::load(const PersistentContainerOptions &options)
{
    return load(options, openStoreFile(options.directory));
}

std::variant<std::unique_ptr<PersistentContainer>, StoreLoadError>
PersistentContainer::load(const PersistentContainerOptions &options, StoreFile file)
{
    const QString &fileName = file.fileName;
    auto failure = [&fileName](PlatformError error) {
        std::string info = "{domain = " + error.domain + ", code = " + std::to_string(error.code)
            + ", file = " + fileName.toStdString() + "}";
        return StoreLoadError{std::move(error), std::move(info)};
    };

    if (auto *error = std::get_if<PlatformError>(&file.opened))
        return failure(*error);

    std::unique_ptr<PersistentContainer> container(new PersistentContainer());
    container->fileName_ = fileName;
    container->inMemoryBecause_ = std::move(file.inMemoryBecause);
    container->store_ = std::move(std::get<std::unique_ptr<SqliteStore>>(file.opened));
    auto rows = container->store_->accounts();
    if (auto *error = std::get_if<PlatformError>(&rows))
        return failure(*error);

    std::map<std::string, std::string> secretsAtLoad;
    std::set<std::string> unreadSecrets;
    if (options.trySecretService) {
        const auto &accountRows = std::get<std::vector<AccountRow>>(rows);
        auto secrets = std::make_unique<SecretStore>(options.secretService, options.secretTimeLimit);
        const auto unsettled = container->store_->unsettledSecretKeys();
        const bool nothingStored =
            accountRows.empty() && std::holds_alternative<std::vector<std::string>>(unsettled)
            && std::get<std::vector<std::string>>(unsettled).empty();
        if (nothingStored) {
            // Nobody is logged in: the keyring is asked when a log-in stores
            // its session, not before the author has done anything (a keyring
            // still to be created or unlocked shows its prompt then).
            container->undecided_ = std::move(secrets);
        } else if (options.readSessionsLater) {
            // Sessions kept in the file serve at once; the others wait for
            // the keyring, which is asked after the first window is up.
            for (const AccountRow &row : accountRows)
                if (!row.plumewaySid)
                    unreadSecrets.insert(row.secretKey);
            container->undecided_ = std::move(secrets);
            container->sessionsDeferred_ = true;
        } else switch (secrets->check()) {
        case SecretStore::Availability::Works:
            removeUnownedSecrets(*container->store_, *secrets);
            secretsAtLoad = loadSecrets(*container->store_, *secrets, accountRows, unreadSecrets);
            container->secrets_ = std::move(secrets);
            break;
        case SecretStore::Availability::NoAnswer:
            // A keyring that is slow to answer still holds the sessions:
            // each is read when it is needed, and log-out still removes it.
            for (const AccountRow &row : accountRows) {
                if (row.plumewaySid)
                    secretsAtLoad[row.secretKey] = *row.plumewaySid;
                else
                    unreadSecrets.insert(row.secretKey);
            }
            container->secrets_ = std::move(secrets);
            break;
        case SecretStore::Availability::DoesNotWork:
            break;
        }
    }
    if (!container->secrets_ && !container->undecided_)
        sayNoSecretService(container->inMemoryBecause_.has_value());
    container->viewContext_ = std::make_unique<ManagedObjectContext>(
        *container->store_, container->secrets_.get(), std::move(secretsAtLoad), std::move(unreadSecrets));
    if (container->undecided_) {
        PersistentContainer *self = container.get();
        container->viewContext_->decideSecretsOnFirstUse([self] { return self->decideSecrets(); });
    }
    return container;
}

SecretStore *PersistentContainer::decideSecrets()
{
    if (!undecided_)
        return secrets_.get();
    auto secrets = std::move(undecided_);
    // A keyring that is slow to answer is kept, as at load: its writes fail
    // on their own and say so.
    const auto availability = secrets->check();
    if (availability == SecretStore::Availability::DoesNotWork)
        sayNoSecretService(inMemoryBecause_.has_value());
    else
        secrets_ = std::move(secrets);
    if (std::exchange(sessionsDeferred_, false) && availability == SecretStore::Availability::Works) {
        // What load() does at once when it asks the keyring itself.
        removeUnownedSecrets(*store_, *secrets_);
        auto rows = store_->accounts();
        if (auto *list = std::get_if<std::vector<AccountRow>>(&rows)) {
            std::set<std::string> unread;
            auto found = loadSecrets(*store_, *secrets_, *list, unread);
            viewContext_->takeSessionsRead(std::move(found), std::move(unread));
        }
    }
    return secrets_.get();
}

void PersistentContainer::readDeferredSessions()
{
    // Through the context, which keeps the Secret Service it decides on.
    if (sessionsDeferred_)
        viewContext_->decideSecrets();
}

PersistentContainer::~PersistentContainer()
{
    // The context refers to the store and the secrets; it goes first.
    viewContext_.reset();
    // A store in memory goes with the program, and with it every account:
    // their keyring entries would be found by nobody, so they go too, as
    // they would at a log-out.
    if (inMemoryBecause_ && secrets_) {
        if (auto rows = store_->accounts(); auto *list = std::get_if<std::vector<AccountRow>>(&rows))
            for (const AccountRow &row : *list)
                if (!row.secretKey.empty())
                    secrets_->remove(QString::fromStdString(row.secretKey));
        removeUnownedSecrets(*store_, *secrets_);
    }
}

} // namespace scrivo
