/*
 * Checks the Format menu against one Markdown editor in a window. The menu's actions call whatever
 * EditorMenuFunctions the holder last published, are enabled only while some are published, and
 * hold the shortcuts that reach the editor. Each test publishes functions for the view and then
 * drives the menu or its keys, comparing the view's Markdown with the expected text.
 */
#include "support/TextAreaFixture.h"

#include "Shared/App/FormatMenu.h"
#include "Shared/EditorPage/EditorMenuFunctions.h"
#include "Shared/EditorPage/EditorMenuFunctionsHolder.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenuBar>
#include <QSignalSpy>

using namespace scrivo;

namespace {

// A window with the "Format" menu and an editor in it, the editor focused.
class FormatMenuTest : public scrivo::test::TextAreaTest {
protected:
    void SetUp() override
    {
        TextAreaTest::SetUp();
        menu = new FormatMenu(holder, &window);
        window.menuBar()->addMenu(menu);
        // release() hands the editor from the fixture to the window, which then owns it; view
        // keeps a plain pointer to it.
        window.setCentralWidget(editor.release());
        view = static_cast<MarkdownEditorView *>(window.centralWidget());
        window.resize(700, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The editor has the focus, so the menu's shortcuts are tested as typed in it.
        view->setFocus();
    }

    std::vector<bool> enabledStates() const
    {
        std::vector<bool> states;
        // One state for each format command, in the order formatCommands() lists them.
        for (const FormatCommand &command : formatCommands())
            states.push_back(menu->action(command.id)->isEnabled());
        return states;
    }

    EditorMenuFunctionsHolder holder;
    QMainWindow window;
    FormatMenu *menu = nullptr;
    MarkdownEditorView *view = nullptr;
};

} // namespace

TEST_F(FormatMenuTest, ListsTheCommandsInThreeGroups)
{
    QStringList items;
    for (QAction *action : menu->actions()) {
        // A separator shows as "|", any other item as its text and shortcut; "Insert Button…" has
        // no shortcut, hence the trailing space.
        items << (action->isSeparator() ? QStringLiteral("|") : action->text() + " " + action->shortcut().toString());
        // Every command has an icon and no separator has one.
        EXPECT_EQ(action->icon().isNull(), action->isSeparator()) << action->text().toStdString();
    }
    EXPECT_EQ(items, (QStringList{"Bold Ctrl+B", "Italic Ctrl+I", "Link Ctrl+K", "|", "Bulleted List Ctrl+L",
                                  "Numbered List Ctrl+Alt+L", "Blockquote Ctrl+'", "Horizontal Rule Ctrl+-",
                                  "Inline Code Snippet Ctrl+`", "Code Block Ctrl+Alt+`", "|", "Insert Button… "}));
}

TEST_F(FormatMenuTest, EnabledWhileAnEditorHasHandedInItsActions)
{
    const std::vector<bool> none(formatCommands().size(), false);
    const std::vector<bool> all(formatCommands().size(), true);
    // Nothing is published yet, so every item is disabled.
    EXPECT_EQ(enabledStates(), none);

    const EditorMenuFunctions first(view, settings.get());
    holder.publish(first);
    EXPECT_EQ(enabledStates(), all);

    // The last one handed in wins; an older editor going changes nothing.
    const EditorMenuFunctions second(view, settings.get());
    QSignalSpy changes(&holder, &EditorMenuFunctionsHolder::functionsChanged);
    holder.publish(second);
    // Publishing the same functions again emits no second signal.
    holder.publish(second);
    EXPECT_EQ(changes.count(), 1);
    // Withdrawing an older editor leaves the newer one in place.
    holder.withdraw(first.id());
    EXPECT_EQ(enabledStates(), all);
    EXPECT_EQ(holder.functions(), second);

    holder.withdraw(second.id());
    EXPECT_EQ(enabledStates(), none);

    // Disabled items ignore their shortcuts.
    view->setMarkdown(QStringLiteral("ab"));
    view->setSelection({1, 0});
    // Ctrl+B would turn "ab" into "a****b" if its item were still enabled.
    QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(view->markdown(), QStringLiteral("ab"));
}

TEST_F(FormatMenuTest, EachShortcutReachesItsAction)
{
    holder.publish(EditorMenuFunctions(view, settings.get()));
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString expected; // from "ab" with the cursor between the letters
    };
    // With an empty selection each command inserts its marks at the cursor; e.g. Ctrl+B puts
    // "****" between the letters.
    const Case cases[] = {
        {Qt::Key_B, Qt::ControlModifier, "a****b"},
        {Qt::Key_I, Qt::ControlModifier, "a**b"},
        {Qt::Key_K, Qt::ControlModifier, "a[]()b"},
        {Qt::Key_L, Qt::ControlModifier, "a- b"},
        {Qt::Key_L, Qt::ControlModifier | Qt::AltModifier, "a1. b"},
        {Qt::Key_Apostrophe, Qt::ControlModifier, "a> b"},
        {Qt::Key_Minus, Qt::ControlModifier, "a---\n\nb"},
        {Qt::Key_QuoteLeft, Qt::ControlModifier, "a``b"},
        {Qt::Key_QuoteLeft, Qt::ControlModifier | Qt::AltModifier, "a```\n\n```b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        view->setMarkdown(QStringLiteral("ab"));
        view->setSelection({1, 0});
        QTest::keyClick(view, c.key, c.modifiers);
        EXPECT_EQ(view->markdown(), c.expected);
    }
}

TEST_F(FormatMenuTest, MenuItemCallsTheEditor)
{
    holder.publish(EditorMenuFunctions(view, settings.get()));
    view->setMarkdown(QStringLiteral("word"));
    // Selects all four letters of "word".
    view->setSelection({0, 4});
    menu->action(FormatCommandId::link)->trigger();
    EXPECT_EQ(view->markdown(), QStringLiteral("[word]()"));
    // {1, 4} is where "word" now sits, inside the brackets.
    EXPECT_EQ(view->lastRange(), (TextRange{1, 4}));
}
