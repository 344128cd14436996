/*
 * Tests SettingsPageStore against a store opened by StoreFixture. It covers the fixed list of
 * highlight colour options, checks that creating the store does not save edits already pending in
 * the context, and checks that each update saves at once and emits signals. A failed save leaves
 * its change pending, so the next update writes both. The last test confirms this by reopening the
 * store.
 */
#include "support/StoreFixture.h"

#include "Model/AppConfig.h"
#include "Model/ManagedObjectContext.h"
#include "Shared/SettingsPage/SettingsPageStore.h"

#include <QSignalSpy>

#include <set>

using namespace scrivo;
using scrivo::test::StoreFixture;

namespace {
using SettingsPageStoreTest = StoreFixture;
}

TEST_F(SettingsPageStoreTest, ColorOptionsAreTheFourHighlightColoursInPickerOrder)
{
    // colorOptions is static and returns a reference, so the same vector can be compared by
    // address further down.
    const auto &options = SettingsPageStore::colorOptions();
    ASSERT_EQ(options.size(), 4u);
    const std::pair<QString, QColor> expected[] = {{"Red", HighlightColors::red()},
                                                   {"Purple", HighlightColors::purple()},
                                                   {"Green", HighlightColors::green()},
                                                   {"Orange", HighlightColors::orange()}};
    std::set<QUuid> ids;
    for (std::size_t i = 0; i < options.size(); ++i) {
        EXPECT_EQ(options[i].name, expected[i].first);
        EXPECT_EQ(options[i].color, expected[i].second) << options[i].name.toStdString();
        EXPECT_FALSE(options[i].id.isNull());
        ids.insert(options[i].id);
    }
    EXPECT_EQ(ids.size(), 4u) << "every row has its own identity";
    // Comparing addresses shows that every call returns one and the same vector.
    EXPECT_EQ(&SettingsPageStore::colorOptions(), &options) << "built once and shared";
    EXPECT_EQ(SettingsPageStore::colorOptions()[0].id, options[0].id);
}

TEST_F(SettingsPageStoreTest, TakingTheSettingsObjectSavesNothingElse)
{
    auto container = open();
    auto &context = container->viewContext();
    auto stored = AppConfig::fetchOrCreate(context);
    // An edit someone else has not saved yet must not be written by merely
    // opening the settings.
    stored->setHr_("***");
    ASSERT_TRUE(context.hasChanges());

    SettingsPageStore store(context);
    // The store hands back the very object that fetchOrCreate returned, not a new one.
    EXPECT_EQ(store.appConfig(), stored);
    // The change is still pending, which means that building the store and reading appConfig saved
    // nothing.
    EXPECT_TRUE(context.hasChanges());
}

TEST_F(SettingsPageStoreTest, EveryWriteSavesAndAnnouncesTheChange)
{
    {
        auto container = open();
        auto &context = container->viewContext();
        SettingsPageStore store(context);
        ASSERT_TRUE(store.appConfig());
        QSignalSpy storeChanged(&store, &SettingsPageStore::appConfigChanged);
        QSignalSpy contextChanged(&context, &ManagedObjectContext::appConfigsChanged);

        // update takes a function that edits the AppConfig in place, and then saves the context.
        store.update([](AppConfig &c) { c.setHighlightColor(HighlightColors::purple()); });
        EXPECT_FALSE(context.hasChanges()) << "saved at once";
        EXPECT_EQ(storeChanged.count(), 1);
        // The count is checked as at least one, because the context may announce the change more
        // than once.
        EXPECT_GE(contextChanged.count(), 1) << "the main window re-tints on this signal";

        // A failed save keeps the change; the next write saves both.
        context.failNextSave();
        store.update([](AppConfig &c) { c.setStrong_("__"); });
        EXPECT_TRUE(context.hasChanges());
        EXPECT_EQ(store.appConfig()->strong_(), "__");
        store.update([](AppConfig &c) { c.setEditorFont_("Charter"); });
        // This save writes both strong_ and editorFont_, leaving nothing pending.
        EXPECT_FALSE(context.hasChanges());
    }
    // The first container has been destroyed with its scope, so reading from a fresh one shows
    // what really reached storage, with the colour stored as the string "purple".
    auto reopened = open();
    auto all = reopened->viewContext().fetchAppConfigs().objects;
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->highlightColor_(), "purple");
    EXPECT_EQ(all[0]->strong_(), "__");
    EXPECT_EQ(all[0]->editorFont_(), "Charter");
}
