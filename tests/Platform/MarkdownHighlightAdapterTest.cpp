/*
 * Checks that MarkdownHighlightAdapter, attached to a QPlainTextEdit with an
 * IncrementalMarkdownHighlighter engine, shows the engine's style runs as per-block layout formats
 * that match the expected fonts, colours and underlines. The Editor helper sets the text before
 * attaching the adapter, then pumps events so that any deferred formatting has run before formats
 * are read. To see which blocks an edit re-formatted, markAllBlocks tags every block's format list
 * with a sentinel property, and reformattedBlocks reports the blocks that lost it. The tests also
 * cover font fallback, formatting that must never count as an edit or undo step, and a randomized
 * edit sequence checked against a full highlighting pass.
 */
#include "Platform/MarkdownHighlightAdapter.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"
#include "Uplinks/MarkdownText/IncrementalMarkdownHighlighter.h"
#include "Uplinks/MarkdownText/MarkdownHighlighter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QScopeGuard>

#include <memory>
#include <optional>
#include <random>

using namespace scrivo;

namespace {

// Each adapter gets its own engine built for the given font, and setEngine takes a fresh one in
// the same way.
MarkdownHighlightAdapter::Engine engineFor(EditorFont font)
{
    return std::make_unique<IncrementalMarkdownHighlighter>(font);
}

// The format the editor shows at a document position.
std::optional<QTextCharFormat> formatAt(QTextDocument *doc, int position)
{
    // Finds the block holding the position and turns the position into an in-block offset; for
    // example, position 2 in the first block gives offset 2.
    const QTextBlock block = doc->findBlock(position);
    const int inBlock = position - block.position();
    // Returns the first range whose half-open span covers the offset. An offset past every range,
    // such as the separator at a block's end or an empty block, yields nullopt.
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        if (inBlock >= range.start && inBlock < range.start + range.length)
            return range.format;
    return std::nullopt;
}

// Measured rather than asked: fontconfig does not flag every monospaced face.
bool isMonospaced(const QFont &font)
{
    // Compares the advances of a narrow and a wide glyph; they are equal only when every glyph has
    // the same width.
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(QLatin1Char('i')) == metrics.horizontalAdvance(QLatin1Char('W'));
}

// Property key for the mark, taken from QTextFormat's user-property range.
constexpr int sentinelProperty = QTextFormat::UserProperty + 7;

// Marks every block's formats; a block the adapter re-formats loses its mark.
void markAllBlocks(QTextDocument *doc)
{
    // Setting layout formats records a pending document change, which would
    // otherwise widen the next edit's reported range to every marked block.
    const auto flush = qScopeGuard([doc] { doc->markContentsDirty(0, doc->characterCount()); });
    // The block's existing ranges are kept and the mark is appended to them, so what each block
    // shows is unchanged.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QList<QTextLayout::FormatRange> ranges = block.layout()->formats();
        QTextCharFormat mark;
        mark.setProperty(sentinelProperty, true);
        // A zero-length range at offset 0 formats no characters; it is seen again only if the
        // adapter leaves this list in place.
        ranges.append({0, 0, mark});
        block.layout()->setFormats(ranges);
    }
}

// Returns, in ascending block order, the number of each block whose format list no longer carries
// the mark. Those are the blocks whose formats were set again after the last markAllBlocks.
std::vector<int> reformattedBlocks(QTextDocument *doc)
{
    std::vector<int> numbers;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const auto ranges = block.layout()->formats();
        const bool marked = std::any_of(ranges.begin(), ranges.end(), [](const QTextLayout::FormatRange &r) {
            return r.format.hasProperty(sentinelProperty);
        });
        if (!marked)
            numbers.push_back(block.blockNumber());
    }
    return numbers;
}

// The view is owned here and the adapter is created with it. The text is set before the adapter
// exists, so the first styling comes from the adapter's own initial pass, not from an edit.
struct Editor {
    std::unique_ptr<QPlainTextEdit> view = std::make_unique<QPlainTextEdit>();
    MarkdownHighlightAdapter *adapter = nullptr;

    Editor(const QString &text, EditorFont font)
    {
        view->setPlainText(text);
        adapter = new MarkdownHighlightAdapter(view.get(), engineFor(font));
        // Lets any queued formatting work finish before a test inspects formats.
        QCoreApplication::processEvents();
    }
    QTextDocument *doc() const { return view->document(); }

    // One cursor insertion is a single document edit and a single undo step.
    void insertAt(int position, const QString &text) const
    {
        QTextCursor cursor(doc());
        cursor.setPosition(position);
        cursor.insertText(text);
    }
};

// Every line holds emphasis and inline code, so each block carries several runs; the closing
// newline leaves an empty final block.
QString longDocument(int paragraphs)
{
    QString text;
    for (int i = 0; i < paragraphs; ++i)
        text += QStringLiteral("Paragraph %1 with *some* words and `code`.\n").arg(i);
    return text;
}

} // namespace

TEST(MarkdownHighlightAdapter, ShowsTheRunsAsFormats)
{
    // The text covers a heading, bold, inline code, a link, a quote and a list item, and ends in a
    // U+2028 separator followed by "> y".
    const QString text = QString::fromUtf16(u"# Head\nplain **bold** `code` [a](b)\n> quote\n- item\nx\u2028> y");
    Editor editor(text, EditorFont::lato);
    QTextDocument *doc = editor.doc();
    // The adapter's text equals the input, U+2028 included, so offsets found with indexOf on
    // `text` are valid document positions.
    ASSERT_EQ(MarkdownHighlightAdapter::editorText(doc), text);
    const QPalette palette = editor.view->palette();

    const auto heading = formatAt(doc, 2);
    ASSERT_TRUE(heading);
    // With Lato, headings are 25 px, body text 20 px and code 16 px.
    EXPECT_EQ(heading->font().pixelSize(), 25);
    EXPECT_EQ(heading->fontWeight(), QFont::Bold);
    EXPECT_EQ(heading->fontStretch(), int(QFont::Expanded));
    EXPECT_EQ(heading->fontLetterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_DOUBLE_EQ(heading->fontLetterSpacing(), 0.5);
    EXPECT_EQ(QFontInfo(heading->font()).family(), "Lato");

    const auto plain = formatAt(doc, text.indexOf("plain"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->font().pixelSize(), 20);
    EXPECT_EQ(plain->fontWeight(), QFont::Normal);
    EXPECT_EQ(plain->foreground().color(), palette.color(QPalette::Text));
    EXPECT_FALSE(plain->fontUnderline());

    const auto bold = formatAt(doc, text.indexOf("bold"));
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->fontWeight(), QFont::Bold);

    const auto code = formatAt(doc, text.indexOf("code"));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->font().pixelSize(), 16);
    EXPECT_EQ(code->fontWeight(), QFont::Thin);
    EXPECT_TRUE(isMonospaced(code->font()));

    const auto link = formatAt(doc, text.indexOf("[a]"));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->fontUnderline());

    const auto quote = formatAt(doc, text.indexOf("quote"));
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->background().color(), palette.color(QPalette::Window));

    const auto marker = formatAt(doc, text.indexOf("- item"));
    ASSERT_TRUE(marker);
    // The list marker is drawn in a fixed grey, while the item text after it uses the palette's
    // text colour.
    EXPECT_EQ(marker->foreground().color(), QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3));
    const auto item = formatAt(doc, text.indexOf("item"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->foreground().color(), palette.color(QPalette::Text));

    // U+2028 stays inside its block and ends the line for the patterns.
    const auto afterSeparator = formatAt(doc, text.indexOf("> y"));
    ASSERT_TRUE(afterSeparator);
    EXPECT_EQ(afterSeparator->background().color(), palette.color(QPalette::Window));
}

TEST(MarkdownHighlightAdapter, FontKindsResolveToInstalledFonts)
{
    struct Case {
        EditorFont font;
        QString family; // the family the base text must resolve to
        int codeSize;
    };
    const Case cases[] = {
        {EditorFont::sanFrancisco, QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family(), 18},
        {EditorFont::lato, "Lato", 16},
        // Not installed here: the system serif takes its place.
        {EditorFont::charter, QFontInfo(QFont("serif")).family(), 16},
    };
    // With Charter installed the third case would no longer test the fallback, so the test refuses
    // to run.
    ASSERT_FALSE(QFontDatabase::hasFamily("Charter")) << "the fallback case needs a machine without Charter";
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.font)));
        // In "a `b`\n# h", offset 0 is the plain 'a', offset 3 is 'b' inside the backticks (a,
        // space, backtick, b) and offset 8 is the heading's 'h' (backtick 4, newline 5, '#' 6,
        // space 7).
        Editor editor("a `b`\n# h", c.font);
        const auto base = formatAt(editor.doc(), 0);
        const auto code = formatAt(editor.doc(), 3);
        const auto heading = formatAt(editor.doc(), 8);
        ASSERT_TRUE(base && code && heading);
        EXPECT_EQ(QFontInfo(base->font()).family(), c.family);
        EXPECT_EQ(base->font().pixelSize(), 20);
        EXPECT_EQ(code->font().pixelSize(), c.codeSize);
        EXPECT_EQ(heading->font().pixelSize(), 25);
    }
}

TEST(MarkdownHighlightAdapter, FormattingIsNeitherAnEditNorAnUndoStep)
{
    QPlainTextEdit view;
    view.setPlainText("# a\n**b** and _c_\n");
    QSignalSpy textChanged(&view, &QPlainTextEdit::textChanged);
    QSignalSpy contentsChanged(view.document(), &QTextDocument::contentsChanged);
    const int undoSteps = view.document()->availableUndoSteps();

    // Attaching, swapping the engine and changing the palette must each restyle the text without
    // touching document contents or the undo stack.
    auto *adapter = new MarkdownHighlightAdapter(&view, engineFor(EditorFont::spectral));
    QCoreApplication::processEvents(); // QSyntaxHighlighter's own delayed pass would run here
    adapter->setEngine(engineFor(EditorFont::sanFrancisco));
    view.setPalette(QPalette(Qt::darkBlue));
    QCoreApplication::processEvents();

    EXPECT_EQ(textChanged.count(), 0);
    EXPECT_EQ(contentsChanged.count(), 0);
    EXPECT_EQ(view.document()->availableUndoSteps(), undoSteps);
    EXPECT_FALSE(view.document()->isModified());
    const auto heading = formatAt(view.document(), 2);
    ASSERT_TRUE(heading);
    // The heading's family being the system font shows that setEngine restyled the text with the
    // new engine's font.
    EXPECT_EQ(QFontInfo(heading->font()).family(), QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family());
    // The text colour follows the palette set after attaching, so a palette change alone triggers
    // restyling.
    EXPECT_EQ(formatAt(view.document(), 0)->foreground().color(), view.palette().color(QPalette::Text));

    // A typed character is one edit, one undo step and one change signal.
    QTextCursor cursor(view.document());
    cursor.setPosition(4);
    cursor.insertText("*");
    QCoreApplication::processEvents();
    EXPECT_EQ(textChanged.count(), 1);
    EXPECT_EQ(contentsChanged.count(), 1);
    EXPECT_EQ(view.document()->availableUndoSteps(), undoSteps + 1);
}

TEST(MarkdownHighlightAdapter, EditInsideAParagraphReformatsOnlyThatBlock)
{
    // Three thousand blocks make a whole-document reformat easy to tell apart from a single-block
    // one.
    Editor editor(longDocument(3000), EditorFont::spectral);
    QTextDocument *doc = editor.doc();
    markAllBlocks(doc);
    ASSERT_TRUE(reformattedBlocks(doc).empty());

    const QTextBlock target = doc->findBlockByNumber(1500);
    // The character goes in the middle of block 1500's prose, where it cannot open or close any
    // span.
    const int position = target.position() + target.text().indexOf("words");
    editor.insertAt(position, "x");
    QCoreApplication::processEvents();

    EXPECT_EQ(reformattedBlocks(doc), std::vector<int>{1500});
    // The adapter's copy of the text has followed the edit.
    EXPECT_EQ(editor.adapter->highlighted().text, MarkdownHighlightAdapter::editorText(doc));
    // The edited block still shows its inline code after the inserted character.
    const auto code = formatAt(doc, target.position() + target.text().indexOf("`code`") + 1);
    ASSERT_TRUE(code);
    EXPECT_TRUE(isMonospaced(code->font()));
}

TEST(MarkdownHighlightAdapter, EditThatRestylesOtherBlocksReformatsExactlyThose)
{
    // An underscore opens italics that only close when a second one is typed
    // three blocks further on: the blocks between change too, none after.
    QString text = "_open\nplain one\nplain two\nclose here\n";
    text += longDocument(50);
    Editor editor(text, EditorFont::spectral);
    QTextDocument *doc = editor.doc();
    // Before the second underscore is typed, the opening one has nothing to pair with, so block 0
    // is not italic.
    EXPECT_FALSE(formatAt(doc, 1)->fontItalic());
    markAllBlocks(doc);
    QSignalSpy textChanged(editor.view.get(), &QPlainTextEdit::textChanged);

    const QTextBlock closing = doc->findBlockByNumber(3);
    // Offset 5 in "close here" lies just after "close", which gives "close_ here".
    editor.insertAt(closing.position() + 5, "_");
    QCoreApplication::processEvents();

    EXPECT_EQ(reformattedBlocks(doc), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(formatAt(doc, 1)->fontItalic());
    EXPECT_TRUE(formatAt(doc, doc->findBlockByNumber(2).position())->fontItalic());
    // Offset 7 is the 'h' of "here", after the closing underscore, so it stays upright.
    EXPECT_FALSE(formatAt(doc, closing.position() + 7)->fontItalic());
    // Restyling blocks 0 to 2 added no change signals beyond the one edit.
    EXPECT_EQ(textChanged.count(), 1);

    // Removing it again restores the plain blocks.
    markAllBlocks(doc);
    QTextCursor cursor(doc);
    cursor.setPosition(closing.position() + 5);
    // Deletes the underscore typed at offset 5, which reopens the unmatched case.
    cursor.deleteChar();
    QCoreApplication::processEvents();
    EXPECT_EQ(reformattedBlocks(doc), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(formatAt(doc, 1)->fontItalic());
}

TEST(MarkdownHighlightAdapter, ReplacingTheWholeTextRestylesIt)
{
    Editor editor("plain", EditorFont::spectral);
    // setPlainText replaces the whole document; offset 2 falls in the heading and offset 19 is the
    // 'a' just after "**" on the third line.
    editor.view->setPlainText("# now a heading\n\n**and bold**");
    QCoreApplication::processEvents();
    EXPECT_EQ(formatAt(editor.doc(), 2)->font().pixelSize(), 25);
    EXPECT_EQ(formatAt(editor.doc(), 19)->fontWeight(), QFont::Bold);
    editor.view->clear();
    QCoreApplication::processEvents();
    // After clear() the adapter holds no runs, matching an empty text.
    EXPECT_TRUE(editor.adapter->highlighted().runs.empty());
}

TEST(MarkdownHighlightAdapter, EveryEditLeavesTheWholeTextShownAsAFullPassStylesIt)
{
    // Typing, deleting, pasting over selections, undo and redo: after each,
    // the adapter's runs are a full pass's over the editor's text and every
    // unit shows its run's format, however far the edit's effect reached.
    const QString typed[] = {"`", "```", "_", "*", "**", "# ", "- ", "\n", "\n\n", QString(QChar(0x2028)),
                             QString(QChar(0x00a0)), "[a](b)", "<button>", "</button>", "> ", "x", " ", "\n---\n"};
    // The tail leaves an underscore, a backtick and a code fence open, so random edits can change
    // styling far from where they happen.
    Editor editor(longDocument(40) + "_tail `open\n```\nfence\n", EditorFont::spectral);
    QTextDocument *doc = editor.doc();
    const QPalette palette = editor.view->palette();
    std::vector<std::pair<HighlightStyle, QTextCharFormat>> formats;
    // Caches the format for each style already met, using formatFor with this palette and matching
    // styles by equality.
    auto formatOf = [&](const HighlightStyle &style) {
        for (const auto &[known, format] : formats)
            if (known == style)
                return format;
        formats.emplace_back(style, MarkdownHighlightAdapter::formatFor(style, palette));
        return formats.back().second;
    };
    std::mt19937 random(7);
    auto pick = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    // Stops at the first failure rather than piling up later, dependent ones.
    for (int step = 0; step < 150 && !HasFailure(); ++step) {
        // characterCount includes the document's final paragraph separator, so `size` is the text
        // length and picked positions range over 0..size.
        const int size = doc->characterCount() - 1;
        QTextCursor cursor(doc);
        cursor.setPosition(pick(size + 1));
        switch (pick(5)) {
        case 0:
        case 1:
            cursor.insertText(typed[pick(int(std::size(typed)))]);
            break;
        case 2:
            // Selects up to 29 characters forward, clamped to the end of the text.
            cursor.setPosition(std::min(size, cursor.position() + pick(30)), QTextCursor::KeepAnchor);
            // The selection is either replaced by a typed fragment or deleted.
            cursor.insertText(pick(2) ? typed[pick(int(std::size(typed)))] : QString());
            break;
        case 3:
            doc->undo();
            break;
        default:
            doc->redo();
            break;
        }
        QCoreApplication::processEvents();

        SCOPED_TRACE("step " + std::to_string(step));
        const QString text = MarkdownHighlightAdapter::editorText(doc);
        const HighlightedText &shown = editor.adapter->highlighted();
        ASSERT_EQ(shown.text, text);
        // The incremental engine's runs must equal a full highlight of the same text, however far
        // the edit's effect reached.
        ASSERT_EQ(shown.runs, MarkdownHighlighter::highlight(text, EditorFont::spectral).runs);
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            QList<QTextLayout::FormatRange> ranges = block.layout()->formats();
            // Ranges are sorted by start so they can be checked as a gap-free cover starting at
            // offset 0.
            std::sort(ranges.begin(), ranges.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
            int covered = 0;
            for (const QTextLayout::FormatRange &range : ranges) {
                ASSERT_EQ(range.start, covered) << "gap in block " << block.blockNumber();
                const qsizetype end = block.position() + range.start + range.length;
                // Steps through every run that overlaps the range, jumping to each run's end, and
                // requires the range's format to be that run's style format.
                for (qsizetype at = block.position() + range.start; at < end; at = shown.runAt(at)->end())
                    ASSERT_EQ(range.format, formatOf(shown.runAt(at)->style)) << "stale format at " << at;
                covered += range.length;
            }
            // block.length() counts the block separator, which carries no format.
            ASSERT_EQ(covered, block.length() - 1) << "block " << block.blockNumber() << " not fully formatted";
        }
    }
}
