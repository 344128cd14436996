#include "support/TextAreaFixture.h"

#include "Platform/MarkdownHighlightAdapter.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>

using namespace scrivo;
using scrivo::test::TextAreaTest;

namespace {

// A post long enough to go in a slice at a time, ending in a line of its own.
QString longPost()
{
    QString text;
    while (text.size() < 300 * 1024)
        text += QStringLiteral("## Heading\n\nSome *words* and `code` with a [link](https://example.org).\n\n");
    return text + QStringLiteral("last *line*");
}

// Runs the event loop until the view has taken and styled its loaded text.
// The styling runs on a worker thread: the wait is for it, with a bound so
// that a fault fails the test instead of hanging it.
bool waitUntilStyled(const MarkdownEditorView &view)
{
    QElapsedTimer bound;
    bound.start();
    while (view.isStylingLoadedText() && bound.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !view.isStylingLoadedText();
}

QList<QTextLayout::FormatRange> lastBlockFormats(const MarkdownEditorView &view)
{
    return view.document()->lastBlock().layout()->formats();
}

} // namespace

TEST_F(TextAreaTest, ALongPostGoesInWholeWhileTheWindowKeepsAnswering)
{
    const QString text = longPost();
    QSignalSpy edits(editor.get(), &MarkdownEditorView::markdownEdited);
    editor->setMarkdown(text);
    // The whole text is the view's text at once, though it is still going in.
    EXPECT_TRUE(editor->isStylingLoadedText());
    EXPECT_EQ(editor->markdown(), text);
    // Nothing can be typed into it until it is all in.
    QTest::keyClicks(editor.get(), QStringLiteral("x"));
    EXPECT_EQ(editor->markdown(), text);

    ASSERT_TRUE(waitUntilStyled(*editor));
    EXPECT_EQ(MarkdownHighlightAdapter::editorText(editor->document()), text);
    EXPECT_EQ(editor->markdown(), text);
    EXPECT_EQ(edits.count(), 0); // a loaded text is no edit
    EXPECT_FALSE(editor->document()->isUndoAvailable());
    EXPECT_EQ(editor->lastRange(), (TextRange{0, 0}));

    // Styled to its end as a short text is styled at once.
    MarkdownEditorView shortOne;
    shortOne.setMarkdown(QStringLiteral("last *line*"));
    EXPECT_FALSE(shortOne.isStylingLoadedText());
    ASSERT_FALSE(lastBlockFormats(shortOne).isEmpty());
    EXPECT_EQ(lastBlockFormats(*editor), lastBlockFormats(shortOne));

    // Then it is an ordinary text: typing is an edit.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor.get(), QStringLiteral("x"));
    ASSERT_EQ(edits.count(), 1);
    // Only the change goes out, not the text.
    EXPECT_EQ(edits.at(0).at(0).value<TextChange>(), (TextChange{text.size(), 0, QStringLiteral("x")}));
}

TEST_F(TextAreaTest, ALongPostStyledOutOfSightShowsItsStyleWhenScrolledTo)
{
    editor->setMarkdown(longPost());
    ASSERT_TRUE(waitUntilStyled(*editor));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The blocks in the window are laid out again in their style.
    const QTextBlock first = editor->document()->firstBlock();
    EXPECT_FALSE(first.layout()->formats().isEmpty());
    EXPECT_GT(first.layout()->lineCount(), 0);

    // One far below it is laid out once it is shown, in its style.
    editor->moveCursor(QTextCursor::End);
    editor->ensureCursorVisible();
    QCoreApplication::processEvents();
    const QTextBlock last = editor->document()->lastBlock();
    EXPECT_GT(last.layout()->lineCount(), 0);
    MarkdownEditorView shortOne;
    shortOne.setMarkdown(QStringLiteral("last *line*"));
    EXPECT_EQ(lastBlockFormats(*editor), lastBlockFormats(shortOne));
}

TEST_F(TextAreaTest, ATextLoadedWhileALongOneGoesInReplacesIt)
{
    editor->setMarkdown(longPost());
    editor->setMarkdown(QStringLiteral("short *one*"));
    ASSERT_TRUE(waitUntilStyled(*editor));
    // No slice of the long text arrives after the short one.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(MarkdownHighlightAdapter::editorText(editor->document()), QStringLiteral("short *one*"));
    EXPECT_EQ(editor->markdown(), QStringLiteral("short *one*"));
    EXPECT_FALSE(lastBlockFormats(*editor).isEmpty());
}
