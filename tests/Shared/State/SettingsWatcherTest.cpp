/*
 * Tests SettingsWatcher, which reads AppConfig from the view context and reports the highlight
 * colour, editor font and Markdown syntax. It sends one change signal for each of these, but only
 * when a save changes its value. It also checks the defaults when no settings are stored and the
 * values read at construction. When a fetch fails, the watcher keeps its values.
 */
#include "support/StoreFixture.h"

#include "Model/AppConfig.h"
#include "Model/ManagedObjectContext.h"
#include "Shared/State/SettingsWatcher.h"

#include <QSignalSpy>

#include <functional>

using namespace scrivo;
using scrivo::test::StoreFixture;

namespace {
using SettingsWatcherTest = StoreFixture;
} // namespace

TEST_F(SettingsWatcherTest, DefaultsWithoutStoredSettings)
{
    auto container = open();
    SettingsWatcher settings(container->viewContext());
    EXPECT_EQ(settings.highlightColor(), HighlightColors::red());
    EXPECT_EQ(settings.editorFont(), EditorFont::spectral);
    EXPECT_EQ(settings.markdownSyntax(), MarkdownSyntax{});
}

// Each saved change reaches its own signal, and only that one.
TEST_F(SettingsWatcherTest, EachSavedChangeSignalsOnlyItsOwnSetting)
{
    auto container = open();
    auto &context = container->viewContext();
    // The config exists before the watcher, so every step below updates that same object instead
    // of creating one.
    auto config = AppConfig::fetchOrCreate(context);
    SettingsWatcher settings(context);
    QSignalSpy color(&settings, &SettingsWatcher::highlightColorChanged);
    QSignalSpy font(&settings, &SettingsWatcher::editorFontChanged);
    QSignalSpy syntax(&settings, &SettingsWatcher::markdownSyntaxChanged);

    // The expected counts are running totals after each step. For example, setting green a second
    // time leaves colors at 1, and "Comic" raises fonts to 2 because it reads as the default,
    // which differs from the Charter font set before it.
    const struct {
        const char *name;
        std::function<void(AppConfig &)> change;
        int colors, fonts, syntaxes;
    } steps[] = {
        {"colour", [](AppConfig &c) { c.setHighlightColor(HighlightColors::green()); }, 1, 0, 0},
        {"same colour again", [](AppConfig &c) { c.setHighlightColor(HighlightColors::green()); }, 1, 0, 0},
        {"font", [](AppConfig &c) { c.setEditorFont_("Charter"); }, 1, 1, 0},
        {"bold", [](AppConfig &c) { c.setStrong_("__"); }, 1, 1, 1},
        {"rule", [](AppConfig &c) { c.setHr_("***"); }, 1, 1, 2},
        {"unknown font reads as the default", [](AppConfig &c) { c.setEditorFont_("Comic"); }, 1, 2, 2},
        {"walkthrough flag is no view setting", [](AppConfig &c) { c.setStartupWalkthroughDone(true); }, 1, 2, 2},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.change(*config);
        ASSERT_FALSE(context.save().has_value());
        EXPECT_EQ(color.count(), step.colors);
        EXPECT_EQ(font.count(), step.fonts);
        EXPECT_EQ(syntax.count(), step.syntaxes);
    }
    // After the steps, the font is the spectral default, since "Comic" was the last font set. Bold
    // and rule hold the last values given, and italics and list items keep their defaults.
    EXPECT_EQ(settings.highlightColor(), HighlightColors::green());
    EXPECT_EQ(color.last().at(0).value<QColor>(), HighlightColors::green());
    EXPECT_EQ(settings.editorFont(), EditorFont::spectral);
    const MarkdownSyntax expected{BoldMarkdownSyntax::underscores, ItalicsMarkdownSyntax::asterisk,
                                  ListItemSyntax::hyphen, HorizontalRuleSyntax::asterisks};
    EXPECT_EQ(settings.markdownSyntax(), expected);
    EXPECT_EQ(syntax.last().at(0).value<MarkdownSyntax>(), expected);
}

TEST_F(SettingsWatcherTest, StartsWithTheStoredSettingsAndKeepsThemWhenAFetchFails)
{
    auto container = open();
    auto &context = container->viewContext();
    auto config = AppConfig::fetchOrCreate(context);
    config->setHighlightColor(HighlightColors::orange());
    config->setEditorFont_("Lato-Regular");
    ASSERT_FALSE(context.save().has_value());

    SettingsWatcher settings(context);
    EXPECT_EQ(settings.highlightColor(), HighlightColors::orange());
    EXPECT_EQ(settings.editorFont(), EditorFont::lato);

    // A fetch that fails says nothing about the settings.
    QSignalSpy color(&settings, &SettingsWatcher::highlightColorChanged);
    // The insert would make the watcher fetch again, and that fetch is made to fail. The values
    // from before are kept and no signal is sent.
    context.failNextFetch();
    context.insertAppConfig();
    EXPECT_EQ(settings.highlightColor(), HighlightColors::orange());
    EXPECT_EQ(color.count(), 0);
}
