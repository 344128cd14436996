#include "support/StoreFixture.h"

#include "Model/Account.h"
#include "Model/AppConfig.h"
#include "Model/SecretStore.h"

#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <future>
#include <iostream>

#include "Model/PrivateFolder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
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

// A data folder on a read-only file system (a folder that is not private
// yet, whose mode cannot be changed there either) is said as one that cannot
// be written, which is what stops the program. The file system is mounted in
// a child process of its own, in a mount namespace of its own (and a user
// namespace where that is needed to mount); where neither can be made, the
// check is skipped.
TEST_F(ContainerTest, AFolderOnAReadOnlyFileSystemIsSaidToBeUnwritable)
{
    const QString folder = dir.filePath("readonly");
    ASSERT_TRUE(QDir().mkpath(folder));
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const QByteArray native = QFile::encodeName(folder);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[0]);
        auto say = [&](const std::string &text) {
            (void)!::write(pipe[1], text.data(), text.size());
            ::_exit(0);
        };
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                say("skip: no namespace");
            auto writeFile = [](const char *path, const std::string &text) {
                const int fd = ::open(path, O_WRONLY);
                const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
                if (fd >= 0)
                    ::close(fd);
                return ok;
            };
            writeFile("/proc/self/setgroups", "deny");
            if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                say("skip: no id map");
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("scrivo-test", native.constData(), "tmpfs", MS_RDONLY, "mode=0755") != 0)
            say("skip: no mount");
        const auto error = makePrivateFolder(folder);
        say(error ? error->description : std::string("no error"));
    }
    ::close(pipe[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, std::size_t(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (said.starts_with("skip: "))
        GTEST_SKIP() << said;
    EXPECT_EQ(said, "Cannot write in the data folder " + folder.toStdString() + ": Read-only file system");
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

// These ask the keyring: after the test that needs a process where nothing has.
// Every file and folder under `root`, with its kind and mode: what a load
// that stores nothing must leave as it found it.
static QStringList treeOf(const QString &root)
{
    QStringList tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree << QStringLiteral("%1 %2 %3").arg(path).arg(QFileInfo(path).isDir()).arg(modeOf(path), 0, 8);
    }
    tree.sort();
    return tree;
}

// A data folder or store file that cannot be written does not stop the
// program: the store is made in memory, works for the run, says why, and
// nothing on disk is changed. The cases with modes need a user that modes
// stop (not root); the others hold for anyone.
TEST_F(ContainerTest, WhereNothingCanBeWrittenTheStoreIsKeptInMemoryAndSaysWhy)
{
    struct Case {
        const char *name;
        const char *folder;    // the data folder, under the test's folder
        bool needsModes;
        std::function<void(const QString &root)> prepare;
        const char *reasonStart; // the reason, up to the path
        const char *reasonEnd;   // and after it
    };
    auto makeFile = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    auto mode = [](const QString &path, mode_t m) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), m), 0); };
    const Case cases[] = {
        {"a file where the folder should be", "data", false,
         [&](const QString &root) { makeFile(root + "/data"); }, "Cannot create the data folder ", ": Not a directory"},
        {"a file where its parent should be", "parent/data", false,
         [&](const QString &root) { makeFile(root + "/parent"); }, "Cannot create the data folder ",
         ": Not a directory"},
        {"a folder where the store file should be", "data", false,
         [&](const QString &root) { QDir().mkpath(root + "/data/Scrivo.sqlite"); mode(root + "/data", 0700); },
         "Cannot open the store file ", ": Is a directory"},
        {"a read-only folder with a store in it", "data", true,
         [&](const QString &root) {
             {
                 PersistentContainerOptions o;
                 o.directory = root + "/data";
                 o.trySecretService = false;
                 auto earlier = open(o);
                 ASSERT_TRUE(earlier);
                 earlier->viewContext().insertAppConfig();
                 ASSERT_FALSE(earlier->viewContext().save());
             }
             mode(root + "/data", 0500);
         },
         "Cannot write in the data folder ", ": Permission denied"},
        {"a read-only parent", "parent/data", true,
         [&](const QString &root) { QDir().mkpath(root + "/parent"); mode(root + "/parent", 0500); },
         "Cannot create the data folder ", ": Permission denied"},
        {"a read-only store file", "data", true,
         [&](const QString &root) {
             QDir().mkpath(root + "/data");
             mode(root + "/data", 0700);
             makeFile(root + "/data/Scrivo.sqlite");
             mode(root + "/data/Scrivo.sqlite", 0400);
         },
         "Cannot open the store file ", ": Permission denied"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsModes && ::geteuid() == 0) {
            std::cout << "[   NOTE   ] not checked as root, whom modes do not stop: " << c.name << std::endl;
            continue;
        }
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        c.prepare(root.path());
        const QStringList before = treeOf(root.path());
        const QString folder = root.filePath(QString::fromLatin1(c.folder));
        const QString pathNamed = QString::fromLatin1(c.reasonStart).contains("store file")
            ? QDir(folder).filePath("Scrivo.sqlite")
            : folder;

        PersistentContainerOptions o = optionsIn(root);
        o.directory = folder;
        auto loaded = PersistentContainer::load(o, PersistentContainer::openStoreFile(folder));
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<PersistentContainer>>(loaded))
            << std::get<StoreLoadError>(loaded).message();
        auto &container = std::get<std::unique_ptr<PersistentContainer>>(loaded);
        ASSERT_TRUE(container->inMemoryBecause());
        EXPECT_EQ(*container->inMemoryBecause(), c.reasonStart + pathNamed.toStdString() + c.reasonEnd);

        // Everything works for the run: a log-in and the settings are saved.
        auto &context = container->viewContext();
        saveAccountWithSid(context);
        auto config = AppConfig::fetchOrCreate(context);
        config->setStrong_("__");
        EXPECT_FALSE(context.save());
        EXPECT_EQ(Account::fetchFirst(context)->plumewaySid(), sid);
        EXPECT_EQ(context.fetchAccounts().objects.size(), 1u);

        container.reset();
        EXPECT_EQ(treeOf(root.path()), before) << "nothing on disk was changed";
        for (const QString &path : before) // let the temporary folder go
            ::chmod(QFile::encodeName(path.section(' ', 0, -3)).constData(), 0700);
    }
}

// A store in memory goes with the program: the keyring entries of its
// sessions go with it, as at a log-out, rather than staying where no later
// run would find them.
TEST_F(ContainerTest, ASessionOfAStoreInMemoryLeavesTheKeyringWithTheProgram)
{
    QFile blocker(dir.filePath("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto container = open();
    ASSERT_TRUE(container);
    ASSERT_TRUE(container->inMemoryBecause());
    saveAccountWithSid(container->viewContext());
    ASSERT_TRUE(container->keepsSecretsInSecretService());
    auto read = container->storeForTesting().accounts();
    const auto &rows = std::get<std::vector<AccountRow>>(read);
    ASSERT_EQ(rows.size(), 1u);
    const QString key = QString::fromStdString(rows[0].secretKey);
    EXPECT_EQ(rows[0].plumewaySid, std::nullopt) << "the session lives in the keyring, not in the store";
    SecretStore secrets(service);
    EXPECT_EQ(std::get<std::optional<std::string>>(secrets.read(key)), sid);
    container.reset();
    EXPECT_EQ(std::get<std::optional<std::string>>(secrets.read(key)), std::nullopt);
}
