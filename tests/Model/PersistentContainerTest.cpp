#include "support/StoreFixture.h"

#include "Model/Account.h"
#include "Model/SecretStore.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <future>

#include "Model/PrivateFolder.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace scrivo;
using scrivo::test::StoreFixture;

namespace {

using ContainerTest = StoreFixture;

const std::string sid = "s%3Avery-secret-session.identifier";

mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(path.toLocal8Bit().constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The store file and whichever journal files exist next to it.
QStringList storeFiles(const QString &fileName)
{
    QStringList files{fileName};
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        if (QFileInfo::exists(fileName + suffix))
            files << fileName + suffix;
    return files;
}

bool anyFileContains(const QStringList &files, const std::string &needle)
{
    for (const QString &file : files)
        if (bytesOf(file).contains(QByteArray::fromStdString(needle)))
            return true;
    return false;
}

// Holds the store file's write lock with a change pending, so the rollback
// journal exists on disk while the test looks at it.
struct PendingWrite {
    explicit PendingWrite(const QString &fileName)
    {
        sqlite3_open(fileName.toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE Account SET email = 'x'; UPDATE AppConfig SET hr_ = 'x'", nullptr,
                     nullptr, nullptr);
    }
    ~PendingWrite()
    {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    sqlite3 *db = nullptr;
};

std::shared_ptr<Account> saveAccountWithSid(ManagedObjectContext &context)
{
    auto account = context.insertAccount();
    account->setDomain("pub");
    account->setPlumewaySid(sid);
    context.insertAppConfig();
    EXPECT_FALSE(context.save());
    return account;
}

} // namespace

TEST_F(ContainerTest, FolderAndFilesAreOwnerOnly)
{
    auto container = open();
    ASSERT_TRUE(container);
    saveAccountWithSid(container->viewContext());
    EXPECT_EQ(modeOf(dir.filePath("data")), 0700u);
    EXPECT_EQ(modeOf(container->fileName()), 0600u);
    EXPECT_EQ(QFileInfo(container->fileName()).fileName(), "Scrivo.sqlite");

    PendingWrite pending(container->fileName());
    ASSERT_TRUE(QFileInfo::exists(container->fileName() + "-journal"));
    for (const QString &file : storeFiles(container->fileName()))
        EXPECT_EQ(modeOf(file), 0600u) << file.toStdString();
}

TEST_F(ContainerTest, AFolderThatIsAlreadyPrivateIsNotTouched)
{
    // A folder on a read-only file system refuses any change of mode, even
    // to the mode it has: the folder must not be changed when it need not be.
    const QString folder = dir.filePath("private");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0700), 0);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.toLocal8Bit().constData(), IN_ATTRIB), 0);
    EXPECT_FALSE(makePrivateFolder(folder));
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the folder's attributes were changed";
    ::close(watch);
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(ContainerTest, ExistingLooseFilesAreTightened)
{
    QDir().mkpath(dir.filePath("data"));
    ::chmod(dir.filePath("data").toLocal8Bit().constData(), 0755);
    QFile(dir.filePath("data/Scrivo.sqlite")).open(QIODevice::WriteOnly);
    ::chmod(dir.filePath("data/Scrivo.sqlite").toLocal8Bit().constData(), 0644);
    auto container = open();
    ASSERT_TRUE(container);
    EXPECT_EQ(modeOf(dir.filePath("data")), 0700u);
    EXPECT_EQ(modeOf(container->fileName()), 0600u);
}

TEST_F(ContainerTest, GarbageFileFailsToLoadWithAMessage)
{
    QDir().mkpath(dir.filePath("data"));
    QFile garbage(dir.filePath("data/Scrivo.sqlite"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x5a'));
    garbage.close();

    auto loaded = PersistentContainer::load(options());
    ASSERT_TRUE(std::holds_alternative<StoreLoadError>(loaded));
    const auto &error = std::get<StoreLoadError>(loaded);
    EXPECT_EQ(error.error.domain, "sqlite");
    EXPECT_EQ(error.message().rfind("Unresolved error " + error.error.description + ", ", 0), 0u) << error.message();
    EXPECT_NE(error.message().find("Scrivo.sqlite"), std::string::npos) << error.message();
}

// The program opens the store file on a thread of its own while it connects
// to the display, and loads the rest on the main thread.
TEST_F(ContainerTest, AStoreFileOpenedOnAnotherThreadServesLikeAnyOther)
{
    {
        auto container = open();
        ASSERT_TRUE(container);
        saveAccountWithSid(container->viewContext());
    }
    auto opening = std::async(std::launch::async, [this] { return PersistentContainer::openStoreFile(options().directory); });
    auto loaded = PersistentContainer::load(options(), opening.get());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<PersistentContainer>>(loaded));
    auto &container = std::get<std::unique_ptr<PersistentContainer>>(loaded);
    auto &context = container->viewContext();
    auto account = Account::fetchFirst(context);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->plumewaySid(), sid);
    account->setDomain("moved");
    ASSERT_FALSE(context.save());
    container.reset();

    auto again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ(Account::fetchFirst(again->viewContext())->domain(), "moved");
}

TEST_F(ContainerTest, AFolderThatCannotBeMadeFailsTheLoadNamingTheStoreFile)
{
    // A file stands where the data folder should be.
    QFile blocker(dir.filePath("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto loaded = PersistentContainer::load(options(), PersistentContainer::openStoreFile(options().directory));
    ASSERT_TRUE(std::holds_alternative<StoreLoadError>(loaded));
    EXPECT_NE(std::get<StoreLoadError>(loaded).message().find("Scrivo.sqlite"), std::string::npos)
        << std::get<StoreLoadError>(loaded).message();
    EXPECT_TRUE(QFileInfo(dir.filePath("data")).isFile()) << "the file in the way is left alone";
}

// The keyring library is loaded with the first keyring call: while it is not
// mapped, nothing has asked the keyring (nor raised its password prompt).
bool keyringAsked()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libsecret-1");
}

TEST_F(ContainerTest, TheKeyringIsAskedOnlyWhenASessionIsStored)
{
    if (keyringAsked())
        GTEST_SKIP() << "an earlier test in this process asked the keyring";
    auto container = open();
    ASSERT_TRUE(container);
    auto &context = container->viewContext();
    context.insertAppConfig();
    ASSERT_FALSE(context.save());
    EXPECT_FALSE(keyringAsked()) << "a start and a save without a session leave the keyring alone";

    saveAccountWithSid(context);
    EXPECT_TRUE(keyringAsked());
    EXPECT_FALSE(anyFileContains(storeFiles(container->fileName()), sid)) << "the session went to the keyring";
    EXPECT_TRUE(container->keepsSecretsInSecretService());
}

TEST_F(ContainerTest, SessionIdentifierLivesInTheSecretServiceOnly)
{
    std::string secretKey;
    {
        auto container = open();
        ASSERT_TRUE(container);
        ASSERT_TRUE(container->keepsSecretsInSecretService());
        auto &context = container->viewContext();
        saveAccountWithSid(context);
        EXPECT_FALSE(anyFileContains(storeFiles(container->fileName()), sid));
        PendingWrite pending(container->fileName());
        EXPECT_FALSE(anyFileContains(storeFiles(container->fileName()), sid)) << "not in the journal either";
    }
    {
        auto container = open();
        auto &context = container->viewContext();
        auto account = Account::fetchFirst(context);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->plumewaySid(), sid) << "read back from the Secret Service";
        EXPECT_EQ(account->domain(), "pub");

        // Log-out: the entry goes with the saved deletion.
        context.deleteObject(account);
        ASSERT_FALSE(context.save());
    }
    auto container = open();
    EXPECT_EQ(Account::fetchFirst(container->viewContext()), nullptr);
}

TEST_F(ContainerTest, DeletedAccountLeavesNoSecretBehind)
{
    auto container = open();
    auto &context = container->viewContext();
    auto account = saveAccountWithSid(context);

    // Read the key the row names, straight from the file.
    sqlite3 *db = nullptr;
    sqlite3_open(container->fileName().toUtf8().constData(), &db);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT secretKey FROM Account", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    const QString key = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);

    SecretStore secrets(service);
    EXPECT_EQ(std::get<std::optional<std::string>>(secrets.read(key)), sid);
    context.deleteObject(account);
    EXPECT_EQ(std::get<std::optional<std::string>>(secrets.read(key)), sid) << "kept until the deletion is saved";
    ASSERT_FALSE(context.save());
    EXPECT_EQ(std::get<std::optional<std::string>>(secrets.read(key)), std::nullopt);
}

TEST_F(ContainerTest, WithoutSecretServiceTheFileKeepsTheIdentifierAndSaysSoOnce)
{
    auto noService = options();
    noService.trySecretService = false;
    {
        testing::internal::CaptureStderr();
        auto container = open(noService);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(container);
        EXPECT_FALSE(container->keepsSecretsInSecretService());
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("Secret Service"), std::string::npos) << said;
        saveAccountWithSid(container->viewContext());
        EXPECT_TRUE(anyFileContains(storeFiles(container->fileName()), sid));
        EXPECT_EQ(modeOf(container->fileName()), 0600u);
    }
    {
        testing::internal::CaptureStderr();
        auto container = open(noService);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.find(sid), std::string::npos) << "the value is never printed";
        auto account = Account::fetchFirst(container->viewContext());
        ASSERT_TRUE(account);
        EXPECT_EQ(account->plumewaySid(), sid);
    }
    // Once a Secret Service works, the identifier moves there and out of the file.
    testing::internal::CaptureStderr();
    auto container = open();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    auto account = Account::fetchFirst(container->viewContext());
    ASSERT_TRUE(account);
    EXPECT_EQ(account->plumewaySid(), sid);
    EXPECT_FALSE(anyFileContains(storeFiles(container->fileName()), sid));
    container.reset();
    auto again = open();
    EXPECT_EQ(Account::fetchFirst(again->viewContext())->plumewaySid(), sid);
}

// The program's start: stored sessions wait for the first window, and then
// come from the keyring as a load would have read them.
TEST_F(ContainerTest, SessionsReadLaterComeFromTheKeyringWhenAsked)
{
    {
        auto container = open();
        saveAccountWithSid(container->viewContext());
    }
    auto later = options();
    later.readSessionsLater = true;
    auto container = open(later);
    ASSERT_TRUE(container);
    auto &context = container->viewContext();
    auto account = Account::fetchFirst(context);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->plumewaySid(), std::nullopt) << "not read at load";
    EXPECT_TRUE(context.sessionUnread(*account));

    container->readDeferredSessions();
    EXPECT_EQ(account->plumewaySid(), sid);
    EXPECT_FALSE(context.sessionUnread(*account));
    EXPECT_TRUE(container->keepsSecretsInSecretService());
}

TEST_F(ContainerTest, ASessionKeptInTheFileServesAtOnceAndMovesToTheKeyringWhenItIsAsked)
{
    auto noService = options();
    noService.trySecretService = false;
    {
        testing::internal::CaptureStderr();
        auto container = open(noService);
        testing::internal::GetCapturedStderr();
        saveAccountWithSid(container->viewContext());
    }
    auto later = options();
    later.readSessionsLater = true;
    auto container = open(later);
    ASSERT_TRUE(container);
    auto account = Account::fetchFirst(container->viewContext());
    ASSERT_TRUE(account);
    EXPECT_EQ(account->plumewaySid(), sid);
    EXPECT_TRUE(anyFileContains(storeFiles(container->fileName()), sid)) << "the keyring is not asked yet";

    container->readDeferredSessions();
    EXPECT_EQ(account->plumewaySid(), sid);
    EXPECT_FALSE(anyFileContains(storeFiles(container->fileName()), sid));
    container.reset();
    auto again = open();
    EXPECT_EQ(Account::fetchFirst(again->viewContext())->plumewaySid(), sid) << "from the keyring";
}
