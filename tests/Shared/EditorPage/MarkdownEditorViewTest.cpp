/*
 * Checks the Markdown text view through a shared fixture. It covers which actions emit
 * markdownEdited and lastRangeChanged, and how Return continues or ends list items. It also covers
 * how the menu's formatting commands rewrite the text and selection as one undo step, and how
 * selections, logging and line spacing behave. The tests spy on the view's signals and replay the
 * reported TextChange values over the loaded text to compare the result with the expected
 * Markdown.
 */
#include "support/TextAreaFixture.h"

#include "Platform/LineSpacingLayout.h"
#include "Shared/EditorPage/EditorMenuFunctions.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QSignalSpy>
#include <QTextLayout>

using namespace scrivo;
using scrivo::test::TextAreaTest;

namespace {

// The text after the reported changes up to `index`, applied to `text` (the
// text before the first): each one fits the text it follows and leaves it as
// long as the view reported.
QString edited(const QSignalSpy &spy, int index, QString text)
{
    // Changes are replayed from the first one, because each is placed against the text the one
    // before it left. The index is inclusive, so an index of 2 replays three changes.
    for (int i = 0; i <= index; ++i) {
        const auto change = spy.at(i).at(0).value<TextChange>();
        EXPECT_TRUE(change.applyTo(text));
        EXPECT_EQ(text.size(), spy.at(i).at(1).value<qsizetype>());
    }
    return text;
}

} // namespace

TEST_F(TextAreaTest, ReportsEachTypedCharacterOnceAndNothingElse)
{
    QSignalSpy edits(editor.get(), &MarkdownEditorView::markdownEdited);
    QSignalSpy selections(editor.get(), &MarkdownEditorView::lastRangeChanged);
    editor->setMarkdown(QStringLiteral("# Title\n*word*"));
    EXPECT_EQ(edits.count(), 0); // a loaded text is no edit

    // The loaded text is 14 characters long ("# Title" is 7, the line break 1, "*word*" 6), so
    // offset 14 puts the cursor at its end and the letters are appended.
    editor->setSelection({14, 0});
    QTest::keyClicks(editor.get(), QStringLiteral("abc"));
    // Each keystroke is one edit, so three letters give exactly three signals.
    ASSERT_EQ(edits.count(), 3);
    const QString loaded = QStringLiteral("# Title\n*word*");
    EXPECT_EQ(edited(edits, 0, loaded), QStringLiteral("# Title\n*word*a"));
    EXPECT_EQ(edited(edits, 2, loaded), QStringLiteral("# Title\n*word*abc"));

    // Moving and selecting, and restyling for another font, change no text.
    selections.clear();
    QTest::keyClick(editor.get(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(editor.get(), Qt::Key_Home);
    editor->setEditorFont(EditorFont::sanFrancisco);
    editor->setEditorFont(EditorFont::lato);
    EXPECT_EQ(edits.count(), 3);
    // Shift+Left from offset 17 selects {16, 1}, and Home then goes to the start of the second
    // line, offset 8, with nothing selected. The two font changes add no report, so there are
    // exactly two.
    ASSERT_EQ(selections.count(), 2);
    EXPECT_EQ(selections.at(0).at(0).value<TextRange>(), (TextRange{16, 1}));
    EXPECT_EQ(editor->lastRange(), (TextRange{8, 0}));

    // Deleting, undoing and redoing are changes.
    QTest::keyClick(editor.get(), Qt::Key_Delete);
    // Delete at offset 8 removes the second line's leading asterisk, undo puts it back and redo
    // removes it again. That is three more edits for six in all, and replaying all six ends
    // without that asterisk.
    editor->undo();
    editor->redo();
    ASSERT_EQ(edits.count(), 6);
    EXPECT_EQ(edited(edits, 5, loaded), QStringLiteral("# Title\nword*abc"));
}

TEST_F(TextAreaTest, ReturnContinuesAndEndsLists)
{
    struct Case {
        const char *name;
        QString text;      // cursor at its end
        QString afterOne;  // after one Return
        QString afterTwo;  // after a second Return
    };
    const Case cases[] = {
        {"bullets", "- a", "- a\n- ", "- a\n\n"},
        {"asterisks", "x\n* a", "x\n* a\n* ", "x\n* a\n\n"},
        {"numbers", "9. a", "9. a\n10. ", "9. a\n\n"},
        {"paragraph", "a", "a\n", "a\n\n"},
        // Return looks back over the item's lines that end in a hard break,
        // and no further than the item.
        {"item across hard breaks", "x\n\n- a\\\nb  \nc", "x\n\n- a\\\nb  \nc\n- ", "x\n\n- a\\\nb  \nc\n\n"},
        {"a hard break before it makes it no item", "p\\\n3. a", "p\\\n3. a\n", "p\\\n3. a\n\n"},
        {"deep in the text", "- a\n\nwords\n\n- b", "- a\n\nwords\n\n- b\n- ", "- a\n\nwords\n\n- b\n\n"},
    };
    // Each case reloads with the cursor at the end of its text and makes a fresh spy after
    // loading, so only the two keystrokes count as edits.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.text, c.text.size());
        QSignalSpy edits(editor.get(), &MarkdownEditorView::markdownEdited);
        QTest::keyClick(editor.get(), Qt::Key_Return);
        EXPECT_EQ(editor->markdown(), c.afterOne);
        // The cursor ends after the inserted marker, at the end of the text. For numbers the new
        // item is numbered one past the current one, so 9 gives 10.
        EXPECT_EQ(editor->lastRange(), (TextRange{c.afterOne.size(), 0}));
        EXPECT_EQ(edits.count(), 1);
        // Keypad Enter acts as Return. On the empty item the first Return added, it removes the
        // marker and leaves a blank line; in a paragraph it breaks the line again.
        QTest::keyClick(editor.get(), Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(editor->markdown(), c.afterTwo);
        EXPECT_EQ(edits.count(), 2);
    }
}

TEST_F(TextAreaTest, OneUndoTakesBackTheLineBreakAndTheMarker)
{
    load(QStringLiteral("1. a"), 4);
    QTest::keyClicks(editor.get(), QStringLiteral("b"));
    QTest::keyClick(editor.get(), Qt::Key_Return);
    ASSERT_EQ(editor->markdown(), QStringLiteral("1. ab\n2. "));
    // The line break and the new marker come in with one keystroke and go with one undo, which
    // leaves the cursor at offset 5, the end of "1. ab".
    QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->markdown(), QStringLiteral("1. ab"));
    EXPECT_EQ(editor->lastRange(), (TextRange{5, 0}));
    QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor->markdown(), QStringLiteral("1. ab\n2. "));
}

TEST_F(TextAreaTest, PastingALineFeedContinuesNothing)
{
    load(QStringLiteral("- a"), 3);
    QApplication::clipboard()->setText(QStringLiteral("b\n"));
    // Pasted text goes in as it is, and its line feed gets no marker after it.
    editor->paste();
    EXPECT_EQ(editor->markdown(), QStringLiteral("- ab\n"));
    // Shift+Return is a hard line break inside the paragraph, written as the
    // saved post will hold it, not a new item.
    load(QStringLiteral("- a"), 3);
    QTest::keyClick(editor.get(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(editor->markdown(), QStringLiteral("- a\\\n"));
}

TEST_F(TextAreaTest, ReadOnlyTakesNoReturn)
{
    load(QStringLiteral("- a"), 3);
    // A read-only view ignores Return, including list continuation.
    editor->setReadOnly(true);
    QTest::keyClick(editor.get(), Qt::Key_Return);
    EXPECT_EQ(editor->markdown(), QStringLiteral("- a"));
}

TEST_F(TextAreaTest, FormattingWrapsTheSelectionAndKeepsItSelected)
{
    // Under these settings bold is written as __, italic as _, a bullet as * and a rule as ___, as
    // the expected texts show.
    setSettings("__", "_", "*", "___");
    struct Case {
        const char *name;
        void (EditorMenuFunctions::*action)();
        TextRange selection; // in "say word now"
        QString expected;
        TextRange after;
    };
    // After each command the selection covers the same characters, shifted by whatever went in
    // before them. For the rule, "___" and two line breaks are 5 characters, which move the start
    // from 4 to 9.
    const Case cases[] = {
        {"bold", &EditorMenuFunctions::bold, {4, 4}, "say __word__ now", {6, 4}},
        {"boldAtTheCursor", &EditorMenuFunctions::bold, {4, 0}, "say ____word now", {6, 0}},
        {"italic", &EditorMenuFunctions::italic, {4, 4}, "say _word_ now", {5, 4}},
        {"link", &EditorMenuFunctions::link, {4, 4}, "say [word]() now", {5, 4}},
        {"bulletedList", &EditorMenuFunctions::bulletedList, {4, 4}, "say * word now", {6, 4}},
        {"numberedList", &EditorMenuFunctions::numberedList, {4, 0}, "say 1. word now", {7, 0}},
        {"blockquote", &EditorMenuFunctions::blockquote, {0, 3}, "> say word now", {2, 3}},
        {"horizontalRule", &EditorMenuFunctions::horizontalRule, {4, 4}, "say ___\n\nword now", {9, 4}},
        {"inlineCode", &EditorMenuFunctions::inlineCodeSnippet, {4, 0}, "say ``word now", {5, 0}},
        {"codeBlock", &EditorMenuFunctions::codeBlock, {4, 4}, "say ```\nword\n``` now", {8, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("say word now");
        editor->setMarkdown(text);
        editor->setSelection(c.selection);
        QSignalSpy edits(editor.get(), &MarkdownEditorView::markdownEdited);
        // Each case makes a new EditorMenuFunctions over the same view and settings and calls its
        // action through the member pointer.
        EditorMenuFunctions functions(editor.get(), settings.get());
        (functions.*c.action)();
        EXPECT_EQ(editor->markdown(), c.expected);
        EXPECT_EQ(editor->lastRange(), c.after);
        EXPECT_EQ(edits.count(), 1);
        // One step for undo, whatever the number of markers.
        editor->undo();
        EXPECT_EQ(editor->markdown(), text);
    }
}

TEST_F(TextAreaTest, FormattingUsesTheDefaultSyntaxAndInsertsImages)
{
    // With the fixture's settings left alone, bold inserts ** on each side; starting from offset
    // 1, the cursor ends at 3, between them.
    load(QStringLiteral("ab"), 1);
    EditorMenuFunctions functions(editor.get(), settings.get());
    functions.bold();
    EXPECT_EQ(editor->markdown(), QStringLiteral("a****b"));
    EXPECT_EQ(editor->lastRange(), (TextRange{3, 0}));

    load(QStringLiteral("ab"), 1);
    // The image markup goes in at the cursor, which ends at offset 3, inside the brackets after
    // "![". With no address the parentheses stay empty.
    functions.insertImage(QStringLiteral("https://img.test/a.png"));
    EXPECT_EQ(editor->markdown(), QStringLiteral("a![](https://img.test/a.png)b"));
    EXPECT_EQ(editor->lastRange(), (TextRange{3, 0}));

    load(QStringLiteral("ab"), 1);
    functions.insertImage(std::nullopt);
    EXPECT_EQ(editor->markdown(), QStringLiteral("a![]()b"));
}

TEST_F(TextAreaTest, FormattingInsideACharacterChangesNothing)
{
    // The emoji takes two UTF-16 units, offsets 1 and 2, so offset 2 falls between its halves.
    // There, none of the three commands changes the text or emits an edit.
    const QString text = QString::fromUtf16(u"a\U0001F600b");
    load(text, 2);
    ASSERT_EQ(editor->lastRange(), (TextRange{2, 0}));
    QSignalSpy edits(editor.get(), &MarkdownEditorView::markdownEdited);
    EditorMenuFunctions functions(editor.get(), settings.get());
    for (FormatCommandId id : {FormatCommandId::bold, FormatCommandId::horizontalRule, FormatCommandId::blockquote})
        functions.perform(id);
    EXPECT_EQ(editor->markdown(), text);
    EXPECT_EQ(edits.count(), 0);
}

TEST_F(TextAreaTest, FunctionsAreToldApartByIdOnly)
{
    EditorMenuFunctions one(editor.get(), settings.get());
    EditorMenuFunctions other(editor.get(), settings.get());
    // A copy compares equal to the object it came from, while two objects made separately over the
    // same view and settings do not.
    const EditorMenuFunctions copy = one;
    EXPECT_EQ(copy, one);
    EXPECT_FALSE(other == one);
    // An editor that has gone takes the actions with it.
    editor.reset();
    // With the view destroyed, the test passes if this call returns.
    one.bold();
}

TEST_F(TextAreaTest, KeepsTheCursorWhereTheAuthorPutIt)
{
    // Typing, then moving the cursor: nothing the view does afterwards
    // (restyling, a command on another selection) puts it back.
    load(QString(), 0);
    // After typing, Home and Right leave the cursor at offset 1. Restyling and a new palette leave
    // it there, so X lands after the h.
    QTest::keyClicks(editor.get(), QStringLiteral("hello"));
    QTest::keyClick(editor.get(), Qt::Key_Home);
    QTest::keyClick(editor.get(), Qt::Key_Right);
    editor->setEditorFont(EditorFont::charter);
    editor->setPalette(QPalette(Qt::darkBlue));
    QTest::keyClicks(editor.get(), QStringLiteral("X"));
    EXPECT_EQ(editor->markdown(), QStringLiteral("hXello"));

    // The numbered-list marker goes in at the cursor, offset 2, and the cursor follows it to
    // offset 5, where Y is then typed.
    EditorMenuFunctions(editor.get(), settings.get()).numberedList();
    EXPECT_EQ(editor->markdown(), QStringLiteral("hX1. ello"));
    QTest::keyClicks(editor.get(), QStringLiteral("Y"));
    EXPECT_EQ(editor->markdown(), QStringLiteral("hX1. Yello"));
}

TEST_F(TextAreaTest, ClampsASelectionToTheText)
{
    load(QStringLiteral("abc"), 0);
    // A start past the end drops to the text length, and a length is cut to what is left: {100, 5}
    // becomes {3, 0} and {1, 100} becomes {1, 2}.
    editor->setSelection({100, 5});
    EXPECT_EQ(editor->lastRange(), (TextRange{3, 0}));
    editor->setSelection({1, 100});
    EXPECT_EQ(editor->lastRange(), (TextRange{1, 2}));
    // A negative start is raised to 0 and so is its end, -4 + 2 = -2, so the range is empty.
    editor->setSelection({-4, 2});
    EXPECT_EQ(editor->lastRange(), (TextRange{0, 0}));
}

TEST_F(TextAreaTest, LogsTheTextLengthNotThePost)
{
    load(QString(), 0);
    ::testing::internal::CaptureStdout();
    QTest::keyClicks(editor.get(), QStringLiteral("secret"));
    // Stdout is flushed so that everything printed while typing is in the capture.
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("secret"), std::string::npos);
    // Six letters give six lines, each holding the text's length after that keystroke and never
    // the text itself.
    EXPECT_EQ(out, "self text 1\nself text 2\nself text 3\nself text 4\nself text 5\nself text 6\n");
}

TEST_F(TextAreaTest, SystemFontSpacesItsLines)
{
    // A paragraph long enough to wrap, then two short ones.
    const QString text = QString(QStringLiteral("word ")).repeated(80) + QStringLiteral("\nb\nc");
    // Applies the font, reloads the text and lets pending events run so the layout is done. It
    // returns three values: the gap between the first paragraph's first two wrapped lines, the
    // distance from the second block's top to the third's, and the second block's line height.
    const auto linePitches = [&](EditorFont font) {
        editor->setEditorFont(font);
        editor->setMarkdown(text);
        QCoreApplication::processEvents();
        const QTextBlock first = editor->document()->firstBlock();
        const QTextBlock second = first.next();
        const QTextBlock third = second.next();
        const QTextLayout *layout = first.layout();
        EXPECT_GT(layout->lineCount(), 1);
        const QTextLine line0 = layout->lineAt(0);
        const QTextLine line1 = layout->lineAt(1);
        return std::make_tuple(line1.y() - line0.y() - line0.height(),
                               editor->cursorRect(QTextCursor(third)).top() -
                                   editor->cursorRect(QTextCursor(second)).top(),
                               second.layout()->lineAt(0).height());
    };
    const auto [wrappedGap, blockPitch, lineHeight] = linePitches(EditorFont::sanFrancisco);
    // The sanFrancisco font adds 1.5 between wrapped lines and about as much between blocks.
    // cursorRect is in whole pixels, hence the tolerance of 1.
    EXPECT_DOUBLE_EQ(wrappedGap, 1.5);
    EXPECT_NEAR(blockPitch, lineHeight + 1.5, 1.0);

    const auto [plainGap, plainPitch, plainHeight] = linePitches(EditorFont::charter);
    // With charter, lines and blocks follow each other with no added space.
    EXPECT_DOUBLE_EQ(plainGap, 0.0);
    EXPECT_NEAR(plainPitch, plainHeight, 1.0);
}
