#include "support/StoreFixture.h"

#include "Model/Account.h"
#include "Model/SecretStore.h"
#include "support/KeyringEntries.h"
#include "support/KeyringPrompter.h"
#include "support/OwnKeyring.h"

#include <functional>

using namespace scrivo;
using namespace scrivo::testing;
using scrivo::test::StoreFixture;
using namespace std::chrono_literals;

// A keyring that must first be created or unlocked shows its own password
// prompt; these tests lock their keyring (or take its collection away), so
// each runs in a session of its own, with a stand-in for the desktop's
// prompter.
namespace {

// The password with-test-session gives the keyring it starts.
const QString keyringPassword = QStringLiteral("scrivo-test");

class LockedKeyringTest : public StoreFixture {};

} // namespace

TEST_F(LockedKeyringTest, AJobWaitsForTheKeyringsPromptPastItsTimeLimit)
{
    if (rerunInOwnKeyring())
        return;
    KeyringPrompter prompter;
    ASSERT_TRUE(prompter.registered());
    ASSERT_FALSE(SecretStore(service).write("stored", "s%3Astored.sid"));

    struct Case {
        const char *name;
        std::function<bool()> keyringState;
        std::function<std::optional<Error>(SecretStore &)> job;
        std::function<bool()> putBack;
    };
    QString collection;
    const Case cases[] = {
        {"reading from a locked keyring", lockDefaultCollection,
         [](SecretStore &store) -> std::optional<Error> {
             auto read = store.read("stored");
             if (auto *error = std::get_if<Error>(&read))
                 return *error;
             return std::nullopt;
         },
         [] { return unlockDefaultCollection(keyringPassword); }},
        {"writing to a locked keyring", lockDefaultCollection,
         [](SecretStore &store) { return store.write("new", "s%3Anew.sid"); },
         [] { return unlockDefaultCollection(keyringPassword); }},
        {"writing where the keyring is still to be created",
         [&collection] { return !(collection = takeDefaultCollection()).isEmpty(); },
         [](SecretStore &store) { return store.write("new", "s%3Anew.sid"); },
         [&collection] { return setDefaultCollection(collection); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.keyringState());
        const int shownBefore = prompter.promptsShown();
        // Past its limit at once: only the prompt keeps the job waited for.
        SecretStore store(service, 0ms);
        const auto error = c.job(store);
        EXPECT_EQ(prompter.promptsShown(), shownBefore + 1) << "the keyring showed its prompt";
        ASSERT_TRUE(error) << "the prompt was dismissed";
        EXPECT_FALSE(SecretStore::isNoAnswer(*error)) << messageOf(*error);
        EXPECT_EQ(store.lateJobs(), 0);
        ASSERT_TRUE(c.putBack());
    }
}

TEST_F(LockedKeyringTest, AKeyringLockedAtStartKeepsTheSessionToReadOnceUnlocked)
{
    if (rerunInOwnKeyring())
        return;
    {
        auto container = open();
        auto saved = container->viewContext().insertAccountAndSave([](Account &account) {
            account.setDomain("pub");
            account.setPlumewaySid("s%3Alocked.sid");
        });
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Account>>(saved));
    }
    KeyringPrompter prompter;
    ASSERT_TRUE(prompter.registered());
    ASSERT_TRUE(lockDefaultCollection());

    // The author dismisses the unlock prompt at start: still logged in, the
    // session still in the keyring, to be read once it is unlocked.
    auto container = open();
    ASSERT_TRUE(container);
    EXPECT_GE(prompter.promptsShown(), 1);
    EXPECT_TRUE(container->keepsSecretsInSecretService()) << "a locked keyring is no missing one";
    auto &context = container->viewContext();
    auto account = Account::fetchFirst(context);
    ASSERT_TRUE(account);
    EXPECT_TRUE(context.sessionUnread(*account));
    const auto stillLocked = context.readSessionAgain(account);
    ASSERT_TRUE(stillLocked);
    EXPECT_TRUE(SecretStore::isLocked(*stillLocked)) << messageOf(*stillLocked);
    EXPECT_EQ(account->plumewaySid(), std::nullopt);

    ASSERT_TRUE(unlockDefaultCollection(keyringPassword));
    EXPECT_FALSE(context.readSessionAgain(account));
    EXPECT_EQ(account->plumewaySid(), "s%3Alocked.sid");
    EXPECT_FALSE(context.sessionUnread(*account));
    EXPECT_EQ(keyringEntryCount(service), 1) << "no file copy, no second entry";
}
