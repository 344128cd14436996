/*
 * Tests AppConfig, a stored settings object whose fields hold strings that typed accessors turn
 * into enums, fonts and colours, falling back to a default when the string is absent or not
 * recognised. Each test gets a container from the StoreFixture's open and works in its view
 * context. The first three tests drive setters and getters on one inserted object. The last three
 * check fetchOrCreate on an empty store, a prefilled store and a context whose fetch or save is
 * made to fail, reopening the container to see what was written.
 */
#include "support/StoreFixture.h"

#include "Model/AppConfig.h"

using namespace scrivo;
using scrivo::test::StoreFixture;

namespace {

using AppConfigTest = StoreFixture;

using Stored = std::optional<std::string>;

// One stored string and what every accessor reads from it.
template <class T>
struct ReadCase {
    // std::nullopt stands for an attribute that was never set, so the getter sees no value at all.
    Stored stored;
    T expected;
};

// Set and Get are member-function pointers, so one loop serves every attribute; each case
// overwrites the stored string first, so every read depends only on its own case.
template <class T, class Set, class Get>
void checkReads(AppConfig &config, const std::vector<ReadCase<T>> &cases, Set set, Get get, const char *attribute)
{
    for (const auto &c : cases) {
        (config.*set)(c.stored);
        // The failure message names the attribute and the stored string ("<absent>" for nullopt),
        // so a failing case can be found among many.
        EXPECT_EQ((config.*get)(), c.expected) << attribute << " = " << c.stored.value_or("<absent>");
    }
}

} // namespace

TEST_F(AppConfigTest, TypedAccessorsReadStoredStringsWithDefaults)
{
    auto container = open();
    auto config = container->viewContext().insertAppConfig();

    using B = BoldMarkdownSyntax;
    // Matching is exact: only "__" gives underscores, while empty, longer, shorter or
    // space-prefixed strings fall back to asterisks just like an absent value.
    checkReads<B>(*config,
                  {{std::nullopt, B::asterisks}, {"__", B::underscores}, {"**", B::asterisks}, {"", B::asterisks},
                   {"***", B::asterisks}, {"_", B::asterisks}, {" __", B::asterisks}},
                  &AppConfig::setStrong_, &AppConfig::strong, "strong_");
    using I = ItalicsMarkdownSyntax;
    checkReads<I>(*config,
                  {{std::nullopt, I::asterisk}, {"_", I::underscore}, {"*", I::asterisk}, {"__", I::asterisk},
                   {"", I::asterisk}},
                  &AppConfig::setEmphasis_, &AppConfig::emphasis, "emphasis_");
    using L = ListItemSyntax;
    checkReads<L>(*config,
                  {{std::nullopt, L::hyphen}, {"*", L::asterisk}, {"-", L::hyphen}, {"+", L::hyphen},
                   {"**", L::hyphen}},
                  &AppConfig::setListItem_, &AppConfig::listItem, "listItem_");
    using H = HorizontalRuleSyntax;
    checkReads<H>(*config,
                  {{std::nullopt, H::hyphens}, {"___", H::underscores}, {"***", H::asterisks}, {"---", H::hyphens},
                   {"- - -", H::hyphens}, {"____", H::hyphens}},
                  &AppConfig::setHr_, &AppConfig::hr, "hr_");
    using F = EditorFont;
    // Font names match case-sensitively on the whole stored name: "Lato-Regular" gives lato but
    // "Lato" falls back to spectral, and "SanFrancisco" falls back although it differs from
    // "sanFrancisco" only in case.
    checkReads<F>(*config,
                  {{std::nullopt, F::spectral}, {"Charter", F::charter}, {"Lato-Regular", F::lato}, {"Lato", F::spectral},
                   {"Hoefler Text", F::hoeflerText}, {"hoefler text", F::spectral}, {"sanFrancisco", F::sanFrancisco},
                   {"SanFrancisco", F::spectral}, {"Spectral-Regular", F::spectral}},
                  &AppConfig::setEditorFont_, &AppConfig::editorFont, "editorFont_");
    // Names must be lower case; "Red" reads as red only because red is also the default, as
    // "PURPLE" falling back to red shows.
    checkReads<QColor>(*config,
                       {{std::nullopt, HighlightColors::red()}, {"red", HighlightColors::red()},
                        {"Red", HighlightColors::red()}, {"PURPLE", HighlightColors::red()},
                        {"purple", HighlightColors::purple()}, {"green", HighlightColors::green()},
                        {"orange", HighlightColors::orange()}, {"", HighlightColors::red()}},
                       &AppConfig::setHighlightColor_, &AppConfig::highlightColor, "highlightColor_");
}

TEST_F(AppConfigTest, ColourSetterStoresTheNameOfAnEqualColourElseRed)
{
    auto container = open();
    auto config = container->viewContext().insertAppConfig();
    const struct {
        QColor color;
        std::string stored;
    } cases[] = {
        {HighlightColors::purple(), "purple"},
        {HighlightColors::red(), "red"},
        {HighlightColors::green(), "green"},
        {HighlightColors::orange(), "orange"},
        {QColor::fromRgb(219, 22, 23), "red"},        // close to red, not equal
        {QColor::fromRgb(102, 93, 246), "red"},       // close to purple
        {QColor(Qt::blue), "red"},
        {QColor(), "red"},
    };
    for (const auto &c : cases) {
        // Storing "green" before each set shows that the setter always overwrites the stored name,
        // even when the name it writes is "red".
        config->setHighlightColor_("green");
        config->setHighlightColor(c.color);
        // Only a colour equal to one of the HighlightColors values keeps its name; near colours,
        // other colours and an invalid QColor all store "red".
        EXPECT_EQ(config->highlightColor_(), c.stored) << c.color.name().toStdString();
    }
    // A round trip through the typed setter and getter gives back the same colour.
    config->setHighlightColor(HighlightColors::orange());
    EXPECT_EQ(config->highlightColor(), HighlightColors::orange());
}

TEST_F(AppConfigTest, MarkdownSyntaxFollowsTheSettings)
{
    auto container = open();
    auto config = container->viewContext().insertAppConfig();
    // markdownSyntax bundles the four Markdown accessors, so its defaults are each accessor's
    // fallback value.
    MarkdownSyntax defaults = config->markdownSyntax();
    EXPECT_EQ(defaults.strong, BoldMarkdownSyntax::asterisks);
    EXPECT_EQ(defaults.emphasis, ItalicsMarkdownSyntax::asterisk);
    EXPECT_EQ(defaults.listItem, ListItemSyntax::hyphen);
    EXPECT_EQ(defaults.hr, HorizontalRuleSyntax::hyphens);

    config->setStrong_("__");
    config->setEmphasis_("_");
    config->setListItem_("*");
    config->setHr_("***");
    MarkdownSyntax chosen = config->markdownSyntax();
    EXPECT_EQ(chosen.strong, BoldMarkdownSyntax::underscores);
    EXPECT_EQ(chosen.emphasis, ItalicsMarkdownSyntax::underscore);
    EXPECT_EQ(chosen.listItem, ListItemSyntax::asterisk);
    EXPECT_EQ(chosen.hr, HorizontalRuleSyntax::asterisks);
}

TEST_F(AppConfigTest, FetchOrCreateOnEmptyStoreCreatesDefaultsOnce)
{
    {
        auto container = open();
        auto &context = container->viewContext();
        // On an empty store fetchOrCreate inserts and saves, which is why the context has no
        // pending changes afterwards.
        auto created = AppConfig::fetchOrCreate(context);
        ASSERT_TRUE(created);
        EXPECT_FALSE(context.hasChanges()) << "created and saved";
        EXPECT_EQ(AppConfig::fetchOrCreate(context), created) << "the second call finds the same object";
        EXPECT_EQ(context.fetchAppConfigs().objects.size(), 1u);
    }
    // A fresh container shows that the default strings were written; highlightColor_ stays absent
    // while its getter still yields red.
    auto container = open();
    auto all = container->viewContext().fetchAppConfigs().objects;
    ASSERT_EQ(all.size(), 1u);
    const AppConfig &c = *all[0];
    EXPECT_EQ(c.strong_(), "**");
    EXPECT_EQ(c.emphasis_(), "*");
    EXPECT_EQ(c.listItem_(), "-");
    EXPECT_EQ(c.hr_(), "---");
    EXPECT_EQ(c.editorFont_(), "Spectral-Regular");
    EXPECT_FALSE(c.highlightColor_());
    EXPECT_EQ(c.highlightColor(), HighlightColors::red());
    EXPECT_FALSE(c.startupWalkthroughDone());
}

TEST_F(AppConfigTest, FetchOrCreateReturnsAStoredObjectWithoutCreating)
{
    // With two stored objects the test accepts either one, since it only checks that the result is
    // one of those saved.
    for (int stored : {1, 2}) {
        auto container = open();
        auto &context = container->viewContext();
        // Clearing old configs first makes the count checked below equal to stored exactly.
        for (auto old : context.fetchAppConfigs().objects)
            context.deleteObject(old);
        std::vector<std::shared_ptr<AppConfig>> saved;
        for (int i = 0; i < stored; ++i) {
            saved.push_back(context.insertAppConfig());
            saved.back()->setHr_("***");
        }
        // As elsewhere in this file, a falsy result from save means it reported no error.
        ASSERT_FALSE(context.save());

        auto found = AppConfig::fetchOrCreate(context);
        EXPECT_NE(std::find(saved.begin(), saved.end(), found), saved.end()) << stored << " stored";
        EXPECT_EQ(found->hr_(), "***");
        EXPECT_EQ(context.fetchAppConfigs().objects.size(), std::size_t(stored));
        EXPECT_FALSE(context.hasChanges());
    }
}

TEST_F(AppConfigTest, FetchOrCreateAfterFailures)
{
    auto container = open();
    auto &context = container->viewContext();
    auto existing = AppConfig::fetchOrCreate(context);

    // A failed fetch counts as none found: every such call adds an object.
    context.failNextFetch();
    auto extra = AppConfig::fetchOrCreate(context);
    EXPECT_NE(extra, existing);
    context.failNextFetch();
    AppConfig::fetchOrCreate(context);
    // The three objects are the existing one plus one for each failed fetch.
    EXPECT_EQ(context.fetchAppConfigs().objects.size(), 3u);

    // A failed save is swallowed; the new object is written by the next save.
    for (auto config : context.fetchAppConfigs().objects)
        context.deleteObject(config);
    // With nothing left to find, the next fetchOrCreate has to insert.
    ASSERT_FALSE(context.save());
    context.failNextSave();
    // When the save fails, the new object is still returned and stays inserted but unsaved in the
    // context.
    auto unsaved = AppConfig::fetchOrCreate(context);
    ASSERT_TRUE(unsaved);
    EXPECT_TRUE(unsaved->isInserted());
    EXPECT_EQ(AppConfig::fetchOrCreate(context), unsaved) << "still found in the context";
    ASSERT_FALSE(context.save());
    // Dropping the container means the reopened one sees only what the last save wrote.
    container.reset();

    auto reopened = open();
    auto all = reopened->viewContext().fetchAppConfigs().objects;
    ASSERT_EQ(all.size(), 1u);
    // The single object written is the default one inserted during the failed save.
    EXPECT_EQ(all[0]->editorFont_(), "Spectral-Regular");
}
