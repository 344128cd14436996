#include "Model/PersistentContainer.h"

#include "Model/SecretStore.h"
#include "Model/SqliteStore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>

namespace scrivo {

namespace {

std::optional<PlatformError> makePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return PlatformError{"posix", 0, "Cannot create the data folder"};
    // Only the folder itself: parents such as ~/.local/share are the user's.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return PlatformError{"posix", 0, "Cannot protect the data folder"};
    return std::nullopt;
}

// Reads every account's session identifier. Identifiers that an earlier run
// had to keep in the file move into the Secret Service now that it works.
std::map<std::string, std::string> loadSecrets(SqliteStore &store, SecretStore &secrets,
                                               const std::vector<AccountRow> &rows)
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
    }
    return found;
}

} // namespace

std::string StoreLoadError::message() const
{
    return "Unresolved error " + error.description + ", " + userInfo;
}

std::variant<std::unique_ptr<PersistentContainer>, StoreLoadError>
PersistentContainer::load(const PersistentContainerOptions &options)
{
    const QString directory = options.directory.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        : options.directory;
    const QString fileName = QDir(directory).filePath(QString::fromLatin1(name) + ".sqlite");
    auto failure = [&fileName](PlatformError error) {
        std::string info = "{domain = " + error.domain + ", code = " + std::to_string(error.code)
            + ", file = " + fileName.toStdString() + "}";
        return StoreLoadError{std::move(error), std::move(info)};
    };

    if (directory.isEmpty())
        return failure(PlatformError{"posix", 0, "No data folder is known"});
    if (auto error = makePrivateFolder(directory))
        return failure(*error);
    auto opened = SqliteStore::open(fileName);
    if (auto *error = std::get_if<PlatformError>(&opened))
        return failure(*error);

    std::unique_ptr<PersistentContainer> container(new PersistentContainer());
    container->fileName_ = fileName;
    container->store_ = std::move(std::get<std::unique_ptr<SqliteStore>>(opened));
    auto rows = container->store_->accounts();
    if (auto *error = std::get_if<PlatformError>(&rows))
        return failure(*error);

    std::map<std::string, std::string> secretsAtLoad;
    if (options.trySecretService) {
        auto secrets = std::make_unique<SecretStore>(options.secretService, options.secretTimeLimit);
        if (secrets->probe()) {
            secretsAtLoad = loadSecrets(*container->store_, *secrets, std::get<std::vector<AccountRow>>(rows));
            container->secrets_ = std::move(secrets);
        }
    }
    if (!container->secrets_) {
        std::fputs("Scrivo: no Secret Service is available; the session identifier is kept in the "
                   "owner-only store file instead.\n",
                   stderr);
        std::fflush(stderr);
    }
    container->viewContext_ = std::make_unique<ManagedObjectContext>(*container->store_, container->secrets_.get(),
                                                                     std::move(secretsAtLoad));
    return container;
}

PersistentContainer::~PersistentContainer()
{
    // The context refers to the store and the secrets; it goes first.
    viewContext_.reset();
}

} // namespace scrivo
