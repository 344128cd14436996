/*
 * Checks that a keyring entry holding an account's session identifier outlives no stored account,
 * across a failed save, a program killed mid-save, keyring calls that run past their time limit,
 * and a log-out. Each test opens containers through the fixture's `open()` and `options()`, and
 * counts entries under the fixture's `service` with `entries()`. Several tests save an account in
 * a first container, let it go out of scope, then reopen the same directory with `secretTimeLimit`
 * set to 0ms so the keyring seems slow at start. `waitForLateJobs` is called before a final count
 * so that keyring calls still running after their limit have landed.
 */
#include "support/StoreFixture.h"

#include "Model/Account.h"
#include "Model/SecretStore.h"
#include "Model/SqliteStore.h"
#include "support/KeyringEntries.h"

#include <QFile>
#include <QProcess>

using namespace scrivo;
using scrivo::test::StoreFixture;
using scrivo::testing::keyringEntryCount;
using namespace std::chrono_literals;

// No session identifier may stay in the keyring once no stored account owns
// it, whatever path the program takes there.
namespace {

class SecretLifetimeTest : public StoreFixture {
protected:
    // Counts only entries under this fixture's service name, so each test compares it against 0 or
    // 1.
    int entries() { return keyringEntryCount(service); }

    // The session identifier is the value that goes to the keyring; the domain is set alongside
    // it.
    void fill(Account &account)
    {
        account.setDomain("pub");
        account.setPlumewaySid("s%3Alifetime.sid");
    }
};

} // namespace

TEST_F(SecretLifetimeTest, AFailedSaveOfANewAccountLeavesNoEntry)
{
    auto container = open();
    ASSERT_TRUE(container && container->keepsSecretsInSecretService());
    ASSERT_EQ(entries(), 0);
    auto &context = container->viewContext();

    // The forced failure must come back as an `Error` from the combined insert-and-save, and it
    // may leave neither an entry nor an account.
    context.failNextSave();
    auto saved = context.insertAccountAndSave([this](Account &a) { fill(a); });
    ASSERT_TRUE(std::holds_alternative<Error>(saved));
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(context.fetchAccounts().objects.size(), 0u);

    // The same through an insert the caller takes back itself.
    auto account = context.insertAccount();
    fill(*account);
    context.failNextSave();
    // `save()` returns an error when it fails, so a true result here is the forced failure.
    ASSERT_TRUE(context.save());
    // Deleting the never-stored account and saving again must succeed and still leave no entry.
    context.deleteObject(account);
    EXPECT_EQ(entries(), 0);
    EXPECT_FALSE(context.save());
    EXPECT_EQ(entries(), 0);
}

TEST_F(SecretLifetimeTest, AKillBetweenTheKeyringAndTheFileLeavesNothingAtTheNextStart)
{
    QProcess program;
    // The helper gets the directory and service, and is expected to die after writing the keyring
    // entry but before the file holds the account. The crash exit status and the single entry
    // confirm that it got that far.
    program.start(QStringLiteral(SCRIVO_KILL_PROGRAM), {options().directory, service});
    ASSERT_TRUE(program.waitForFinished(60000));
    ASSERT_EQ(program.exitStatus(), QProcess::CrashExit) << "exit code " << program.exitCode();
    ASSERT_EQ(entries(), 1) << "the killed save wrote its secret";

    // Opening the store again must find the orphaned entry and remove it.
    auto container = open();
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(Account::fetchFirst(container->viewContext()), nullptr);
}

TEST_F(SecretLifetimeTest, AWriteThatRanPastItsTimeLimitIsUndoneWhenItLands)
{
    // A 0ms limit makes the write report that no answer came, although the keyring may still carry
    // it out. Once the late job lands, the entry must be removed again, so the count ends at 0.
    SecretStore secrets(service, 0ms);
    const auto error = secrets.write("late", "s%3Alate.sid");
    ASSERT_TRUE(error);
    EXPECT_TRUE(SecretStore::isNoAnswer(*error));
    ASSERT_TRUE(secrets.waitForLateJobs(30s));
    EXPECT_EQ(entries(), 0);
}

TEST_F(SecretLifetimeTest, AKeyringThatAnswersLateAtStartIsReadAgainAndLoggedOutOf)
{
    {
        // The inner scope closes this container before the store is opened again.
        auto container = open();
        auto saved = container->viewContext().insertAccountAndSave([this](Account &a) { fill(a); });
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Account>>(saved));
    }
    ASSERT_EQ(entries(), 1);

    auto slow = options();
    // With a zero limit the session read at start times out: the account loads with no identifier
    // and is marked unread, yet the keyring still counts as in use.
    slow.secretTimeLimit = 0ms;
    auto container = open(slow);
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->keepsSecretsInSecretService()) << "a late answer is no missing keyring";
    auto &context = container->viewContext();
    auto account = Account::fetchFirst(context);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->plumewaySid(), std::nullopt);
    EXPECT_TRUE(context.sessionUnread(*account));

    // Still slow: it says so, and the session stays to be read.
    const auto stillSlow = context.readSessionAgain(account);
    ASSERT_TRUE(stillSlow);
    EXPECT_TRUE(SecretStore::isNoAnswer(*stillSlow));
    EXPECT_TRUE(context.sessionUnread(*account));

    // Once it answers, the session is there.
    container->secretStore()->setTimeLimit(5s);
    EXPECT_FALSE(context.readSessionAgain(account));
    EXPECT_EQ(account->plumewaySid(), "s%3Alifetime.sid");
    EXPECT_FALSE(context.sessionUnread(*account));
    // Draining the reads that timed out earlier must not remove the entry, because the account
    // still owns it.
    ASSERT_TRUE(container->secretStore()->waitForLateJobs(30s));
    EXPECT_EQ(entries(), 1);

    context.deleteObject(account);
    ASSERT_FALSE(context.save());
    EXPECT_EQ(entries(), 0);
}

TEST_F(SecretLifetimeTest, LogOutRemovesAnEntryThatWasNeverRead)
{
    {
        auto container = open();
        auto saved = container->viewContext().insertAccountAndSave([this](Account &a) { fill(a); });
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Account>>(saved));
    }
    auto slow = options();
    slow.secretTimeLimit = 0ms;
    auto container = open(slow);
    ASSERT_TRUE(container);
    auto &context = container->viewContext();
    auto account = Account::fetchFirst(context);
    ASSERT_TRUE(account);
    // The limit is raised before the log-out, so the removal is not the slow part; the wait drains
    // the read that timed out at start.
    container->secretStore()->setTimeLimit(5s);
    context.deleteObject(account);
    ASSERT_FALSE(context.save());
    ASSERT_TRUE(container->secretStore()->waitForLateJobs(30s));
    EXPECT_EQ(entries(), 0);
}

TEST_F(SecretLifetimeTest, ALogOutIsStoredWhenTheKeyringIsSlowAndLeavesNoEntry)
{
    auto container = open();
    auto &context = container->viewContext();
    auto saved = context.insertAccountAndSave([this](Account &a) { fill(a); });
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Account>>(saved));
    // The keyring stops answering in time just as the user logs out.
    container->secretStore()->setTimeLimit(0ms);
    context.deleteObject(std::get<std::shared_ptr<Account>>(saved));
    ASSERT_FALSE(context.save()) << "the log-out itself is stored";
    // Closing the first container before reopening lets the next open see only what was stored.
    container.reset();

    auto next = open();
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(Account::fetchFirst(next->viewContext()), nullptr);
}

TEST_F(SecretLifetimeTest, StoreWaitsForAnotherConnectionsLock)
{
    auto container = open();
    // A second connection to the same file reports the configured busy timeout, so it waits for
    // the container's lock instead of failing at once.
    auto store = SqliteStore::open(container->fileName());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SqliteStore>>(store));
    EXPECT_EQ(std::get<std::unique_ptr<SqliteStore>>(store)->busyTimeout(),
              std::chrono::milliseconds(SqliteStore::busyTimeoutMilliseconds));
}

// The store is then in memory for the run (see PersistentContainerTest).
TEST_F(SecretLifetimeTest, AFolderThatCannotBeMadeSaysWhy)
{
    // A regular file named `file` makes `file/data` impossible to create as a folder. Loading
    // still succeeds, and the reason it gives carries both the system's error text and the path.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto o = options();
    o.directory = dir.filePath("file/data");
    auto loaded = PersistentContainer::load(o);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<PersistentContainer>>(loaded));
    const auto &because = std::get<std::unique_ptr<PersistentContainer>>(loaded)->inMemoryBecause();
    ASSERT_TRUE(because);
    EXPECT_NE(because->find("Not a directory"), std::string::npos) << *because;
    EXPECT_NE(because->find("file/data"), std::string::npos) << *because;
}
