/*
 * Tests ManagedObjectContext against a store opened by StoreFixture. Objects are inserted, edited
 * and deleted in memory and reach the file only through save, which returns an error on failure
 * and nothing on success. Several tests close the container and open a new one, so the check reads
 * back what is on disk rather than the cached objects. Others look at what fetches return while
 * changes are still unsaved, and at which signals each step emits. failNextFetch and failNextSave
 * each make exactly one later call fail.
 */
#include "support/StoreFixture.h"

#include "Model/Account.h"
#include "Model/AppConfig.h"

#include <QSignalSpy>

using namespace scrivo;
using scrivo::test::StoreFixture;

namespace {

using ContextTest = StoreFixture;

// Sets all five Account attributes, so a single call fills either a fully set row or a row with
// every optional left empty.
void fillAccount(Account &a, std::int64_t author, std::optional<std::string> domain, std::optional<std::string> email,
                 bool paid, std::optional<std::string> sid)
{
    a.setAuthorID(author);
    a.setDomain(std::move(domain));
    a.setEmail(std::move(email));
    a.setPaidSubscriptionsEnabled(paid);
    a.setPlumewaySid(std::move(sid));
}

} // namespace

TEST_F(ContextTest, EveryAttributeSurvivesReopening)
{
    // Quotes, a semicolon, an SQL comment marker and non-ASCII text together check that values are
    // bound as data and round-trip byte for byte.
    const std::string awkward = "it's \"quoted\"; DROP TABLE Account; -- ünïcødé ✍️";
    {
        auto container = open();
        ASSERT_TRUE(container);
        auto &context = container->viewContext();
        // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. It only comes back
        // unchanged if the author ID is stored as a 64-bit integer.
        fillAccount(*context.insertAccount(), 9007199254740993, awkward, "a@b.example", true, "sid " + awkward);
        fillAccount(*context.insertAccount(), -1, std::nullopt, std::nullopt, false, std::nullopt);
        auto config = context.insertAppConfig();
        config->setEditorFont_("Hoefler Text");
        config->setEmphasis_("_");
        config->setHighlightColor_(awkward);
        config->setHr_("___");
        config->setListItem_("*");
        config->setStartupWalkthroughDone(true);
        config->setStrong_("__");
        context.insertAppConfig();  // every string absent
        ASSERT_FALSE(context.save());
    }
    auto container = open();
    ASSERT_TRUE(container);
    auto accounts = container->viewContext().fetchAccounts();
    ASSERT_FALSE(accounts.error);
    ASSERT_EQ(accounts.objects.size(), 2u);
    // The checks assume a fetch returns rows in the order they were inserted.
    const Account &full = *accounts.objects[0];
    EXPECT_EQ(full.authorID(), 9007199254740993);
    EXPECT_EQ(full.domain(), awkward);
    EXPECT_EQ(full.email(), "a@b.example");
    EXPECT_TRUE(full.paidSubscriptionsEnabled());
    EXPECT_EQ(full.plumewaySid(), "sid " + awkward);
    const Account &empty = *accounts.objects[1];
    EXPECT_EQ(empty.authorID(), -1);
    EXPECT_FALSE(empty.domain());
    EXPECT_FALSE(empty.email());
    EXPECT_FALSE(empty.paidSubscriptionsEnabled());
    EXPECT_FALSE(empty.plumewaySid());

    auto configs = container->viewContext().fetchAppConfigs();
    ASSERT_EQ(configs.objects.size(), 2u);
    const AppConfig &c = *configs.objects[0];
    EXPECT_EQ(c.editorFont_(), "Hoefler Text");
    EXPECT_EQ(c.emphasis_(), "_");
    EXPECT_EQ(c.highlightColor_(), awkward);
    EXPECT_EQ(c.hr_(), "___");
    EXPECT_EQ(c.listItem_(), "*");
    EXPECT_TRUE(c.startupWalkthroughDone());
    EXPECT_EQ(c.strong_(), "__");
    const AppConfig &blank = *configs.objects[1];
    // A second AppConfig with nothing set must come back with every optional string absent, not
    // set to an empty string.
    EXPECT_FALSE(blank.editorFont_() || blank.emphasis_() || blank.highlightColor_() || blank.hr_()
                 || blank.listItem_() || blank.strong_());
    EXPECT_FALSE(blank.startupWalkthroughDone());
}

// The first save writes both rows. The second save must turn the edit into an update and the
// deletion into a removed row.
TEST_F(ContextTest, ChangesAndDeletionsReachTheFile)
{
    {
        auto container = open();
        auto &context = container->viewContext();
        auto keep = context.insertAccount();
        auto drop = context.insertAccount();
        keep->setEmail("old@example.com");
        drop->setEmail("gone@example.com");
        ASSERT_FALSE(context.save());
        keep->setEmail("new@example.com");
        context.deleteObject(drop);
        EXPECT_TRUE(drop->isDeleted());
        EXPECT_EQ(drop->email(), "gone@example.com") << "a holder keeps reading the last values";
        ASSERT_FALSE(context.save());
    }
    auto container = open();
    auto accounts = container->viewContext().fetchAccounts();
    ASSERT_EQ(accounts.objects.size(), 1u);
    EXPECT_EQ(accounts.objects[0]->email(), "new@example.com");
}

TEST_F(ContextTest, FetchKeepsIdentityAndUnsavedState)
{
    auto container = open();
    auto &context = container->viewContext();
    auto saved = context.insertAccount();
    ASSERT_FALSE(context.save());
    auto unsaved = context.insertAccount();
    saved->setEmail("edited@example.com");

    // The fetch is served from the context's own objects, so it returns the identical shared
    // pointers, unsaved edits included.
    auto first = context.fetchAccounts().objects;
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], saved) << "the same row is the same object";
    EXPECT_EQ(first[0]->email(), "edited@example.com");
    EXPECT_EQ(first[1], unsaved) << "unsaved inserts are fetched too";

    context.deleteObject(saved);
    auto second = context.fetchAccounts().objects;
    ASSERT_EQ(second.size(), 1u) << "a pending deletion is not fetched";
    EXPECT_EQ(second[0], unsaved);

    context.deleteObject(unsaved);
    EXPECT_TRUE(context.fetchAccounts().objects.empty());
    // Deleting an insert that was never saved leaves nothing to write, yet save still has to clear
    // hasChanges.
    ASSERT_FALSE(context.save());
    EXPECT_FALSE(context.hasChanges());
    EXPECT_TRUE(context.fetchAccounts().objects.empty());
}

TEST_F(ContextTest, FetchFirst)
{
    auto container = open();
    auto &context = container->viewContext();
    // An empty store gives nullptr. The next check only requires one of the two rows, because
    // fetchFirst promises no order.
    EXPECT_EQ(Account::fetchFirst(context), nullptr) << "empty store";

    auto a = context.insertAccount();
    auto b = context.insertAccount();
    ASSERT_FALSE(context.save());
    auto first = Account::fetchFirst(context);
    EXPECT_TRUE(first == a || first == b) << "two rows: one of them";

    // Both streams are captured to show that a failed fetch prints nothing and simply reads as no
    // result.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    context.failNextFetch();
    EXPECT_EQ(Account::fetchFirst(context), nullptr) << "a failed fetch reads as none";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "and says nothing";
    EXPECT_NE(Account::fetchFirst(context), nullptr) << "the failure affected one fetch only";
}

TEST_F(ContextTest, SignalsFollowInsertDeleteAndSave)
{
    auto container = open();
    auto &context = container->viewContext();
    QSignalSpy objects(&context, &ManagedObjectContext::objectsChanged);
    QSignalSpy accounts(&context, &ManagedObjectContext::accountsChanged);
    QSignalSpy configs(&context, &ManagedObjectContext::appConfigsChanged);
    QSignalSpy saved(&context, &ManagedObjectContext::didSave);

    // Each step: what the step does, then the counts of the four spies.
    struct Step {
        const char *name;
        std::function<void()> run;
        int objects, accounts, configs, saved;
    };
    std::shared_ptr<Account> account;
    const std::vector<Step> steps = {
        {"insert account", [&] { account = context.insertAccount(); }, 1, 1, 0, 0},
        {"save", [&] { ASSERT_FALSE(context.save()); }, 2, 2, 0, 1},
        {"save without changes", [&] { ASSERT_FALSE(context.save()); }, 2, 2, 0, 1},
        {"insert config", [&] { context.insertAppConfig(); }, 3, 2, 1, 1},
        {"save", [&] { ASSERT_FALSE(context.save()); }, 4, 2, 2, 2},
        {"edit account", [&] { account->setEmail("x@example.com"); }, 4, 2, 2, 2},
        {"save", [&] { ASSERT_FALSE(context.save()); }, 5, 3, 2, 3},
        {"delete account", [&] { context.deleteObject(account); }, 6, 4, 2, 3},
        {"delete it again", [&] { context.deleteObject(account); }, 6, 4, 2, 3},
        {"failed save", [&] { context.failNextSave(); ASSERT_TRUE(context.save()); }, 6, 4, 2, 3},
        {"save", [&] { ASSERT_FALSE(context.save()); }, 7, 5, 2, 4},
    };
    for (const Step &step : steps) {
        step.run();
        EXPECT_EQ(objects.count(), step.objects) << step.name;
        EXPECT_EQ(accounts.count(), step.accounts) << step.name;
        EXPECT_EQ(configs.count(), step.configs) << step.name;
        EXPECT_EQ(saved.count(), step.saved) << step.name;
    }
}

// A failed save must leave the pending edit, deletion and insert in place, so a later save can
// still write all of them.
TEST_F(ContextTest, FailedSaveKeepsChangesForTheNextSave)
{
    {
        auto container = open();
        auto &context = container->viewContext();
        auto existing = context.insertAccount();
        existing->setEmail("before@example.com");
        auto doomed = context.insertAppConfig();
        ASSERT_FALSE(context.save());

        existing->setEmail("after@example.com");
        context.deleteObject(doomed);
        auto added = context.insertAccount();
        added->setDomain("added");
        context.failNextSave();
        auto error = context.save();
        ASSERT_TRUE(error);
        EXPECT_FALSE(messageOf(*error).empty());
        EXPECT_TRUE(context.hasChanges());
        EXPECT_TRUE(added->isInserted()) << "not saved, so still an insert";

        // Nothing of the failed save reached the file.
        auto second = open();
        ASSERT_TRUE(second);
        auto onDisk = second->viewContext().fetchAccounts().objects;
        ASSERT_EQ(onDisk.size(), 1u);
        EXPECT_EQ(onDisk[0]->email(), "before@example.com");
        EXPECT_EQ(second->viewContext().fetchAppConfigs().objects.size(), 1u);
        // The second container is closed before the retry, so only the first one has the file open
        // when it saves.
        second.reset();

        ASSERT_FALSE(context.save());
        EXPECT_FALSE(context.hasChanges());
    }
    auto container = open();
    auto accounts = container->viewContext().fetchAccounts().objects;
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0]->email(), "after@example.com");
    EXPECT_EQ(accounts[1]->domain(), "added");
    EXPECT_TRUE(container->viewContext().fetchAppConfigs().objects.empty());
}
