/*
 * Checks IncrementalMarkdownHighlighter against MarkdownHighlighter::highlight. After every edit,
 * its runs must equal a full pass over the new text, runsOver must return the full pass's runs for
 * the stretches an editor reads, and every unit whose style changed must lie inside the span that
 * edit reports. EditChecker performs these checks for one edit at a time. RandomEdits builds
 * documents from Markdown pieces and chooses edits from a seeded generator, so a failing seed
 * replays exactly. The tests feed random documents, a fuzzing corpus, the CommonMark spec text and
 * hand-picked edits whose effect lands far from where they happen.
 */
#include "Uplinks/Conversion/CommonMarkExamples.h"
#include "Uplinks/MarkdownText/IncrementalMarkdownHighlighter.h"
#include "Uplinks/MarkdownText/MarkdownHighlighter.h"
#include "Uplinks/MarkdownText/MarkdownPatterns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>

using namespace scrivo;

namespace {

// Pieces of Markdown that open, close or end the highlighter's constructs,
// and the line ends the patterns know.
const char16_t *const pieces[] = {
    u"`", u"``", u"```", u"_", u"__", u"*", u"**", u"***", u"[", u"]", u"](", u"(", u")", u"!", u"![",
    u"<button>", u"</button>", u"< button x>", u"</ button>", u"<", u">", u"#", u"# ", u"## ", u"####### ",
    u"- ", u"* ", u"1. ", u". ", u"> ", u"\n", u"\n\n", u"\r\n", u"\r", u"\u2028", u"\u2029", u"\v", u"\f",
    u"\u0085", u"---", u"\n\n---\n", u"\n\n***\n", u"https://a.com/x", u"https://b.c.com/", u" ", u"  ", u"\t",
    u"word", u"x", u"é", u"\U0001F600", u"\u00a0", u"12", u"a_b", u"`code`", u"**bold**", u"[l](t)",
};
// Edits a writer makes that reach far: code fences, backticks, list markers, line breaks.
const char16_t *const typed[] = {
    u"```", u"`", u"- ", u"* ", u"1. ", u"\n", u"\r\n", u"\u2028", u"_", u"[", u"]", u">", u"<button>", u"#", u"*",
};

// The style at offsets read in increasing order.
class StyleCursor {
public:
    // Keeps a reference to the runs, so the vector must outlive the cursor.
    explicit StyleCursor(const std::vector<StyleRun> &runs) : runs_(runs) {}
    const HighlightStyle &at(qsizetype offset)
    {
        // i_ only moves forward, so offsets must be passed in non-decreasing order. Each offset
        // must also lie below the last run's end.
        while (runs_[i_].end() <= offset)
            ++i_;
        return runs_[i_].style;
    }

private:
    const std::vector<StyleRun> &runs_;
    // The index of the run last returned, which lets one sweep over the text read each run once.
    std::size_t i_ = 0;
};

class EditChecker {
public:
    // engine_ and font_ get the same font, so the full passes the engine is compared with style
    // the text the same way.
    explicit EditChecker(EditorFont font = EditorFont::spectral) : engine_(font), font_(font) {}

    void start(const QString &text)
    {
        engine_.restyle(text);
        // Position 0 makes the window around the edit the start of the text, since no edit has
        // happened yet.
        expectFullPass("after the first pass", 0);
    }

    // One edit, then: the runs are a full pass's, and every unit whose style
    // changed lies in the reported stretch.
    void edit(qsizetype position, qsizetype removed, const QString &inserted)
    {
        // A copy taken before the edit, so the old runs can still be read once the engine has
        // changed.
        const HighlightedText before = engine_.highlighted();
        const TextSpan changed = engine_.edit(position, removed, inserted);
        QString expected = before.text;
        // The expected text is the old text with the same replacement. The ASSERT returns at once
        // if the engine's text differs, because every later check would then compare unrelated
        // text.
        expected.replace(position, removed, inserted);
        ASSERT_EQ(engine_.highlighted().text, expected);
        expectFullPass("after replacing " + std::to_string(removed) + " units at " + std::to_string(position)
                           + " with \"" + inserted.toStdString() + "\"",
                       position);
        // Once the runs already disagree with a full pass, the per-unit comparison would only add
        // noise, so it is skipped.
        if (::testing::Test::HasFailure())
            return;

        const HighlightedText &after = engine_.highlighted();
        // delta maps an offset after the inserted text back into the old text. For example,
        // replacing 2 units with 5 gives a delta of 3, so new offset 10 was old offset 7.
        const qsizetype delta = inserted.size() - removed;
        // Offsets before the edit and offsets after it read different stretches of the old runs.
        // Each stretch needs its own cursor so that each one sees increasing offsets.
        StyleCursor now(after.runs), then(before.runs), thenAfterEdit(before.runs);
        for (qsizetype x = 0; x < after.text.size(); ++x) {
            // Inserted units had no old style to compare with, so they are skipped.
            if (x >= position && x < position + inserted.size())
                continue;
            const HighlightStyle &was = x < position ? then.at(x) : thenAfterEdit.at(x - delta);
            // A change inside [changed.start, changed.end) is allowed. A change outside it means
            // the engine did not report a unit it restyled.
            if (!(now.at(x) == was) && (x < changed.start || x >= changed.end)) {
                ADD_FAILURE() << "style changed at " << x << " outside the reported [" << changed.start << ", "
                              << changed.end << ")";
                return;
            }
        }
    }

    QString text() const { return engine_.highlighted().text; }

private:
    // The runs are a full pass's, read whole and read a stretch at a time as
    // the editor reads them: around `position`, at the start and at the end.
    void expectFullPass(const std::string &when, qsizetype position)
    {
        const HighlightedText now = engine_.highlighted();
        // A full pass over the current text with the same font, used as the reference.
        const HighlightedText full = MarkdownHighlighter::highlight(now.text, font_);
        const std::vector<StyleRun> &runs = now.runs;
        EXPECT_EQ(now.lineSpacing, full.lineSpacing);
        const qsizetype size = now.text.size();
        // Three windows are read: 3 units before to 4 after the edit, the first 5 units and the
        // last 5. Each bound is clamped to [0, size], so for a 3-unit text and position 0 all
        // three windows become [0, 3].
        for (const auto &[from, to] : {std::pair{position - 3, position + 4}, std::pair{qsizetype(0), qsizetype(5)},
                                       std::pair{size - 5, size}}) {
            const qsizetype a = std::clamp<qsizetype>(from, 0, size);
            const qsizetype b = std::clamp<qsizetype>(to, 0, size);
            std::vector<StyleRun> overlapping;
            // A run overlaps [a, b) when it starts before b and ends after a. runsOver must return
            // exactly these runs, in order.
            for (const StyleRun &run : full.runs)
                if (run.start < b && run.end() > a)
                    overlapping.push_back(run);
            const std::span<const StyleRun> read = engine_.runsOver(a, b);
            EXPECT_EQ(std::vector<StyleRun>(read.begin(), read.end()), overlapping)
                << when << ": the runs over [" << a << ", " << b << ")";
        }
        if (runs == full.runs)
            return;
        // Finds the first differing run so the failure names its offset and shows 80 units of text
        // starting 40 before it.
        std::size_t i = 0;
        while (i < runs.size() && i < full.runs.size() && runs[i] == full.runs[i])
            ++i;
        // When every run of the full pass matches but the engine has extra runs, the offset
        // reported is the text's end.
        const qsizetype at = i < full.runs.size() ? full.runs[i].start : full.text.size();
        ADD_FAILURE() << when << ": runs differ from a full pass from run " << i << " (offset " << at << ") of "
                      << full.runs.size() << "; text there: \""
                      << full.text.mid(std::max<qsizetype>(0, at - 40), 80).toStdString() << "\"";
    }

    IncrementalMarkdownHighlighter engine_;
    EditorFont font_;
};

class RandomEdits {
public:
    // A fixed seed makes the documents and edits repeat from run to run.
    explicit RandomEdits(unsigned seed) : random_(seed) {}

    // Concatenates pieceCount randomly chosen pieces, so a count of 0 gives empty text.
    QString document(int pieceCount)
    {
        QString text;
        for (int i = 0; i < pieceCount; ++i)
            text += QString::fromUtf16(pieces[pick(std::size(pieces))]);
        return text;
    }

    // Typing and deleting single units, pasting and cutting blocks, and the
    // edits that reach far.
    void editOnce(EditChecker &checker)
    {
        const QString &text = checker.text();
        const qsizetype size = text.size();
        // at ranges over 0 to size inclusive, so edits at the very end of the text happen too.
        const qsizetype at = pick(size + 1);
        switch (pick(8)) {
        case 0: // type a unit
            // left(1) keeps one UTF-16 unit, so a piece that begins with a surrogate pair types
            // only its high half.
            checker.edit(at, 0, QString::fromUtf16(pieces[pick(std::size(pieces))]).left(1));
            break;
        case 1: // delete a unit or a few
            // The removal is capped at size - at, so it stays inside the text, and an edit at the
            // end removes nothing.
            checker.edit(at, std::min<qsizetype>(size - at, 1 + pick(3)), {});
            break;
        case 2: // paste a block
            checker.edit(at, 0, document(1 + int(pick(12))));
            break;
        case 3: // cut a block
            checker.edit(at, std::min<qsizetype>(size - at, pick(200)), {});
            break;
        case 4: // replace a selection
            checker.edit(at, std::min<qsizetype>(size - at, pick(20)), document(1 + int(pick(3))));
            break;
        case 5: // type a marker that reaches far, at a line start or anywhere
        {
            qsizetype where = at;
            // Half the time the marker is typed at the start of the line holding at, found by
            // walking back to the last line feed.
            if (pick(2) == 0)
                while (where > 0 && text[where - 1] != u'\n')
                    --where;
            checker.edit(where, 0, QString::fromUtf16(typed[pick(std::size(typed))]));
            break;
        }
        case 6: // remove a fence, a backtick or an underscore again
        {
            static const QString marks[] = {"```", "`", "_", "\n", "["};
            const QString &mark = marks[pick(std::size(marks))];
            // Searches from at onward. If the mark does not occur there, no edit is made this
            // turn.
            const qsizetype found = text.indexOf(mark, at);
            if (found >= 0)
                checker.edit(found, mark.size(), {});
            break;
        }
        default: // a line break of any kind
        {
            static const QString breaks[] = {"\n", "\r\n", QString(QChar(0x2028)), "\r"};
            checker.edit(at, 0, breaks[pick(std::size(breaks))]);
            break;
        }
        }
    }

private:
    // Returns a value uniform in [0, bound - 1], so bound must be at least 1. Every call site
    // passes a count of 1 or more.
    qsizetype pick(std::size_t bound) { return qsizetype(std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_)); }

    std::mt19937 random_;
};

void editRandomly(EditChecker &checker, RandomEdits &edits, int count)
{
    // Stops at the first failure, so the report shows the edit that broke things rather than a
    // pile of follow-on failures.
    for (int i = 0; i < count && !::testing::Test::HasFailure(); ++i)
        edits.editOnce(checker);
}

} // namespace

TEST(IncrementalMarkdownHighlighter, RandomDocumentsUnderRandomEdits)
{
    // Seeds run from 1 to 300, and every fifth seed uses the other font. A document has seed % 150
    // pieces, so seeds 150 and 300 start from empty text.
    for (unsigned seed = 1; seed <= 300 && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomEdits edits(seed);
        EditChecker checker(seed % 5 == 0 ? EditorFont::sanFrancisco : EditorFont::spectral);
        checker.start(edits.document(int(seed % 150)));
        editRandomly(checker, edits, 40);
    }
}

TEST(IncrementalMarkdownHighlighter, FuzzingInputsUnderRandomEdits)
{
    // Each file in the corpus folder is read as raw bytes, decoded as UTF-8 and given its own
    // seed.
    const auto folder = std::filesystem::path(SCRIVO_SOURCE_DIR) / "fuzz/corpus/markdown";
    unsigned seed = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (HasFailure())
            break;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        SCOPED_TRACE(entry.path().filename().string());
        RandomEdits edits(++seed);
        EditChecker checker;
        checker.start(QString::fromUtf8(bytes.str()));
        editRandomly(checker, edits, 6);
    }
    // seed counts the files read, so this fails when the corpus folder is empty.
    EXPECT_GT(seed, 0u);
}

TEST(IncrementalMarkdownHighlighter, CommonMarkTextUnderRandomEdits)
{
    std::string error;
    const std::string commonMarkText = scrivo::testing::commonMarkSpecText(&error);
    // Empty text means the spec could not be loaded, and error says why.
    ASSERT_FALSE(commonMarkText.empty()) << error;
    RandomEdits edits(2026);
    EditChecker checker;
    checker.start(QString::fromStdString(commonMarkText));
    editRandomly(checker, edits, 120);
}

TEST(IncrementalMarkdownHighlighter, EditsThatReachFar)
{
    // Each case: a text, an edit, and a place far from it whose style the
    // edit changes.
    const struct {
        const char *name;
        QString text;
        qsizetype position;
        qsizetype removed;
        QString inserted;
    } cases[] = {
        {"opening a code fence", "a\n\n" + QString("line\n").repeated(50) + "```\nend", 1, 0, "```"},
        {"closing inline code pairs every later backtick anew", "`a` " + QString("b `c` ").repeated(40), 0, 1, ""},
        {"an underscore closing italics three lines up", "_open\nplain\nmore\nclose here\n", 24, 0, "_"},
        {"a heading marker whose blank is the line end", "#\nnext line\n", 1, 0, "#"},
        {"a rule's line feeds", "a\n--\n", 4, 0, "-"},
        {"a link's text across lines", "[a\nb\nc](x)", 0, 1, ""},
        {"a button tag's close after blank lines", "<button>a<\n\n  / button>", 9, 0, " "},
        {"CR LF split by an insertion", "# a\r\nb", 4, 0, "x"},
        {"an emoji before bold", "\U0001F600 **b**", 2, 0, "x"},
        {"a lone surrogate", QString("ab **c**"), 1, 0, QString(QChar(0xD800))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditChecker checker;
        checker.start(c.text);
        // The edit right after this one puts the removed units back in place of the inserted ones.
        // That restores the original text, and the restore is checked the same way.
        checker.edit(c.position, c.removed, c.inserted);
        // And back.
        checker.edit(c.position, c.inserted.size(), c.text.mid(c.position, c.removed));
    }
}

TEST(IncrementalMarkdownHighlighter, TextOnWhichASearchGivesUpStaysAsAFullPassStylesIt)
{
    // The fence's search runs out of stack and ends its list of matches, so
    // the fences after it are never found: edits must not find them either.
    const QString text = "```" + QString(400000, QLatin1Char('x')) + "```\n`a` ```b```\n";
    std::vector<Pcre2Pattern::Span> matches;
    // findAll returning false shows the search gave up on this text. That fact is what the
    // following edits rely on.
    ASSERT_FALSE(pcre2PatternOf(MarkdownPattern::codeBlock).findAll(text, matches));
    EditChecker checker;
    checker.start(text);
    // text here is still the original. Appending a full code span at its end, and then removing
    // the unit 5 from its end, exercise the region the failed search never reached. That unit is
    // the b of "```b```".
    checker.edit(text.size(), 0, "```c```");
    checker.edit(text.size() - 5, 1, "");
}

TEST(IncrementalMarkdownHighlighter, EditingInsideAParagraphRestylesOnlyNearIt)
{
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("Paragraph %1 with *some* words, `code` and a [link](x).\n\n").arg(i);
    IncrementalMarkdownHighlighter engine(EditorFont::spectral);
    engine.restyle(text);
    // A midpoint in roughly 2000 paragraphs. The test expects the reported span to be just the
    // inserted unit, not the paragraphs around it.
    const qsizetype position = text.size() / 2;
    const TextSpan changed = engine.edit(position, 0, QStringLiteral("x"));
    EXPECT_EQ(changed, (TextSpan{position, position + 1}));
    // The x lies far beyond offset 600. So text.mid(100, 500) still equals the engine's text at
    // offset 100, and writing it back must report an empty span.
    EXPECT_EQ(engine.highlighted().runs, MarkdownHighlighter::highlight(engine.highlighted().text, EditorFont::spectral).runs);
    // Writing over a stretch with the same text changes nothing.
    EXPECT_TRUE(engine.edit(100, 500, text.mid(100, 500)).isEmpty());
}

TEST(IncrementalMarkdownHighlighter, EditsAroundTheTextsGap)
{
    // The text keeps a gap where it was last edited or searched: edits fall
    // at it, before it and after it, searches read across it, and surrogates
    // are parted by it.
    const QString far = QString("plain words\n").repeated(80);
    // The two halves of one surrogate pair, inserted separately so that a pair is parted and later
    // joined.
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    struct Edit {
        qsizetype position;
        qsizetype removed;
        QString inserted;
    };
    const struct {
        const char *name;
        QString text;
        std::vector<Edit> edits;
    } cases[] = {
        {"typing on, then back and ahead of it", "# Title\n\nsome *em* words `code` end\n",
         {{14, 0, "a"}, {15, 0, "b"}, {16, 0, "*"}, {10, 0, "x"}, {30, 0, "`"}, {17, 1, ""}, {0, 0, "- "}}},
        {"a code fence opened far before the gap", "text\n" + far + "```\nmore\n",
         {{300, 0, "x"}, {0, 0, "```"}, {301, 0, "y"}, {0, 3, ""}, {far.size() + 5, 0, "`"}}},
        {"a backtick closing code across the gap", "`open " + far + "tail",
         {{400, 0, "z"}, {6 + far.size() + 2, 0, "`"}, {200, 0, "\n"}, {3, 0, "`"}}},
        {"a link's text read across the gap", "[a\n" + far + "b](x) and [c](d)",
         {{500, 0, "]"}, {501, 0, "("}, {100, 0, "w"}, {500, 2, ""}}},
        {"a pair of surrogates parted and joined at the gap", "a **b** c _d_ e",
         {{4, 0, QString(high)}, {5, 0, QString(low)}, {4, 1, ""}, {5, 0, QString(high)}, {4, 1, ""}}},
        {"a pair split by an edit after it", QString::fromUtf16(u"x 😀 **y**"), {{3, 0, "q"}, {2, 0, "p"}, {3, 1, ""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditChecker checker;
        checker.start(c.text);
        for (const Edit &edit : c.edits) {
            if (HasFailure())
                break;
            // The edits in a case build on each other, so the loop stops at the first failure
            // rather than editing text already out of step.
            checker.edit(edit.position, edit.removed, edit.inserted);
        }
    }
}
