/*
 * Checks MarkdownHighlighter::highlight, which turns a text and an editor font into
 * HighlightedText: the text itself, style runs over it and a line spacing. checkCoverage requires
 * the runs to tile the text exactly, with no gaps, overlaps, empty runs or equal neighbours.
 * checkCase finds the run at one offset and compares only the style fields a case sets. The tests
 * cover each Markdown construct at chosen offsets, which font wins where matches overlap, line
 * spacing per font, the ordered-list pattern, identical styling of repeated chunks in a long text,
 * and exact coverage of random text.
 */
#include "Uplinks/MarkdownText/MarkdownPatterns.h"
#include "Uplinks/MarkdownText/MarkdownHighlighter.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

using namespace scrivo;

namespace {

// Building from a UTF-16 literal keeps surrogate pairs, lone surrogates and U+2028 as the exact
// units the offsets count.
QString text16(const char16_t *s) { return QString::fromUtf16(s); }

// Only the fields a case sets are checked.
struct Expected {
    // A field left empty is skipped by checkCase, so a case states only what it is about.
    std::optional<std::uint8_t> traits = {};
    std::optional<double> size = {};
    std::optional<FontFamily> family = {};
    std::optional<TextColor> foreground = {};
    std::optional<BackgroundColor> background = {};
    std::optional<bool> underline = {};
    std::optional<double> kerning = {};
};

struct Case {
    const char *name;
    QString text;
    qsizetype offset;
    Expected expected;
    // Cases that check the font family or code size pick another editor font here.
    EditorFont font = EditorFont::spectral;
};

void checkCoverage(const HighlightedText &result, const QString &input)
{
    ASSERT_EQ(result.text, input);
    // Each run must start where the previous one ended, so a gap or overlap fails at the first run
    // it touches.
    qsizetype next = 0;
    for (std::size_t i = 0; i < result.runs.size(); ++i) {
        const StyleRun &run = result.runs[i];
        ASSERT_EQ(run.start, next) << "run " << i;
        ASSERT_GT(run.length, 0) << "run " << i;
        if (i > 0) {
            // Equal neighbouring styles mean two runs that should have been merged into one.
            ASSERT_FALSE(run.style == result.runs[i - 1].style) << "neighbouring runs " << i - 1 << " and " << i;
        }
        next = run.end();
    }
    // The last run must end at the text's size; with no runs this holds only for empty input,
    // because next stays 0.
    ASSERT_EQ(next, input.size());
}

void checkCase(const Case &c)
{
    SCOPED_TRACE(c.name);
    const HighlightedText result = MarkdownHighlighter::highlight(c.text, c.font);
    checkCoverage(result, c.text);
    // runAt gives null where no run covers the offset; the assertion ends the case before that
    // pointer is read.
    const StyleRun *run = result.runAt(c.offset);
    ASSERT_NE(run, nullptr) << "offset " << c.offset;
    const HighlightStyle &s = run->style;
    const Expected &e = c.expected;
    if (e.traits) {
        EXPECT_EQ(s.font.traits, *e.traits);
    }
    if (e.size) {
        EXPECT_DOUBLE_EQ(s.font.pointSize, *e.size);
    }
    if (e.family) {
        EXPECT_EQ(s.font.family, *e.family);
    }
    if (e.foreground) {
        EXPECT_EQ(s.foreground, *e.foreground);
    }
    if (e.background) {
        EXPECT_EQ(s.background, *e.background);
    }
    if (e.underline) {
        EXPECT_EQ(s.underline, *e.underline);
    }
    if (e.kerning) {
        EXPECT_DOUBLE_EQ(s.kerning, *e.kerning);
    }
}

// Heading runs carry the bold and expanded traits together.
constexpr std::uint8_t headingTraits = boldTrait | expandedTrait;
const auto grey = TextColor::lightGray;
const auto label = TextColor::label;
const auto window = BackgroundColor::windowBackground;
const auto none = BackgroundColor::none;

} // namespace

TEST(MarkdownHighlighter, EmptyTextGivesNoRuns)
{
    const HighlightedText result = MarkdownHighlighter::highlight(QString(), EditorFont::spectral);
    EXPECT_TRUE(result.text.isEmpty());
    EXPECT_TRUE(result.runs.empty());
}

TEST(MarkdownHighlighter, StylesAtOffsets)
{
    // Offsets count UTF-16 units. In "x\n## b" offset 5 is 'b'. The emoji takes units 0 and 1, so
    // in the emoji-then-bold text offset 5 is the 'a', and offset 1 is the emoji's second unit. In
    // "a\n\n---\n" the grey rule covers units 1 through 6, from the first line feed to the closing
    // one, while the 'a' at 0 stays label. In "<button>Go</button>" offset 9 is the 'o' between
    // the tags. In the fenced block offset 10 falls inside the closing fence. The end-of-line
    // embed case uses offset 22, the last unit of its 23-unit line.
    const Case cases[] = {
        // Headings
        {"heading start", "# a", 0, {.traits = headingTraits, .size = 25, .kerning = 0.5}},
        {"heading end", "# a", 2, {.traits = headingTraits, .size = 25, .kerning = 0.5}},
        {"heading on a later line", "x\n## b", 5, {.traits = headingTraits, .size = 25}},
        {"line before a heading", "x\n## b", 0, {.traits = noTraits, .size = 20, .kerning = 0}},
        {"no blank after hash", "#a", 0, {.traits = noTraits, .size = 20, .kerning = 0}},
        {"seven hashes", "####### a", 8, {.traits = noTraits, .size = 20}},
        {"heading stops at U+2028", text16(u"# a\u2028b"), 4, {.traits = noTraits, .size = 20}},
        {"heading stops at CR", "# a\rb", 4, {.traits = noTraits, .size = 20}},
        // Emphasis
        {"bold asterisks", "**a**", 2, {.traits = boldTrait}},
        {"bold underscores", "__a__", 2, {.traits = boldTrait}},
        {"text beside bold", "x **a**", 0, {.traits = noTraits}},
        {"italic asterisk", "*a*", 1, {.traits = italicTrait}},
        {"italic underscore", "_a_", 1, {.traits = italicTrait}},
        {"bold italics", "***a***", 3, {.traits = italicTrait | boldTrait}},
        {"emoji before bold", text16(u"\U0001F600 **a**"), 5, {.traits = boldTrait, .size = 20}},
        {"emoji itself", text16(u"\U0001F600 **a**"), 1, {.traits = noTraits, .foreground = label}},
        {"unpaired surrogate before bold", text16(u"\xD800 **a**"), 4, {.traits = boldTrait}},
        // Rules
        {"rule line feeds", "a\n\n---\n", 1, {.foreground = grey}},
        {"rule dashes", "a\n\n---\n", 4, {.foreground = grey}},
        {"rule closing line feed", "a\n\n---\n", 6, {.foreground = grey}},
        {"text before rule", "a\n\n---\n", 0, {.foreground = label}},
        {"asterisk rule", "a\n\n***\n", 3, {.foreground = grey}},
        {"underscore rule", "a\n\n___\n", 3, {.foreground = label}},
        {"rule on the first line", "---\n", 0, {.foreground = label}},
        // List markers
        {"hyphen marker", "- a", 0, {.foreground = grey}},
        {"hyphen marker blank", "- a", 1, {.foreground = grey}},
        {"hyphen item text", "- a", 2, {.foreground = label}},
        {"asterisk marker blank", "* a", 1, {.foreground = grey}},
        {"number marker", "1. a", 0, {.foreground = grey}},
        {"number marker blank", "1. a", 2, {.foreground = grey}},
        {"numbered item text", "1. a", 3, {.foreground = label}},
        {"marker without number", ". a", 1, {.foreground = grey}},
        {"marker after U+2028", text16(u"x\u20282. y"), 2, {.foreground = grey}},
        // Links and embeds
        {"link bracket", "[a](b)", 0, {.underline = true}},
        {"link target", "[a](b)", 5, {.underline = true}},
        {"image bang", "![a](b)", 0, {.underline = true}},
        {"text before link", "x [a](b)", 0, {.underline = false}},
        {"embed line", "https://example.com/p/1", 0, {.underline = true}},
        {"embed line end", "https://example.com/p/1", 22, {.underline = true}},
        {"embed host with a combining mark", text16(u"https://cafe\u0301.com/x"), 0, {.underline = true}},
        {"embed host not .com", "https://example.org/p", 0, {.underline = false}},
        {"embed path with a blank", "https://example.com/a b", 0, {.underline = false}},
        {"embed not at line start", "see https://example.com/a", 5, {.underline = false}},
        // Backgrounds
        {"quote line", "> a", 2, {.background = window}},
        {"line after quote", "> a\nb", 4, {.background = none}},
        {"quote ends at U+2028", text16(u"> a\u2028b"), 4, {.background = none}},
        {"fenced block", "```\ncode\n```", 5, {.background = window}},
        {"fenced block closing fence", "```\ncode\n```", 10, {.background = window}},
        {"fence holding a backtick", "```\na`b\n```", 5, {.background = none}},
        // Button tags
        {"button tag", "<button>Go</button>", 9, {.foreground = grey}},
        {"spaced button tag", "< button x>Go< / button>", 0, {.foreground = grey}},
        // Code sizes
        {"code beside a named font", "`a`", 1, {.size = 16, .family = FontFamily::monospacedSystem}},
        {"code beside the system font", "`a`", 1, {.size = 18, .family = FontFamily::monospacedSystem},
         EditorFont::sanFrancisco},
        {"system base font", "a", 0, {.size = 20, .family = FontFamily::system}, EditorFont::sanFrancisco},
        {"named base font", "a", 0, {.size = 20, .family = FontFamily::editorNamed}, EditorFont::lato},
        {"heading beside the system font", "# a", 2, {.size = 25, .family = FontFamily::system},
         EditorFont::sanFrancisco},
        {"heading beside a named font", "# a", 2, {.size = 25, .family = FontFamily::editorNamed}, EditorFont::charter},
    };
    // SCOPED_TRACE in checkCase labels each failure with the case name.
    for (const Case &c : cases)
        checkCase(c);
}

TEST(MarkdownHighlighter, MatchTakesTheFontOfItsLastRun)
{
    // A bold span whose last run is the base font is the bold base font
    // throughout, even over the inline code inside it.
    const QString boldOverCode = "**a `code` b**";
    // The bold span covers the inline code, and the case requires a single run for the whole text.
    HighlightedText bold = MarkdownHighlighter::highlight(boldOverCode, EditorFont::spectral);
    checkCoverage(bold, boldOverCode);
    ASSERT_EQ(bold.runs.size(), 1u);
    EXPECT_EQ(bold.runs[0].style.font,
              (HighlightFont{FontFamily::editorNamed, EditorFont::spectral, 20.0, false, boldTrait}));

    // A heading that ends in inline code becomes the monospaced font, thin but
    // with the bold trait, at heading size.
    const QString headingEndingInCode = "# a `code`";
    HighlightedText heading = MarkdownHighlighter::highlight(headingEndingInCode, EditorFont::spectral);
    checkCoverage(heading, headingEndingInCode);
    ASSERT_EQ(heading.runs.size(), 1u);
    EXPECT_EQ(heading.runs[0].style.font,
              (HighlightFont{FontFamily::monospacedSystem, EditorFont::spectral, 25.0, true, headingTraits}));
    // The heading's kerning of 0.5 survives even though the font turns monospaced.
    EXPECT_DOUBLE_EQ(heading.runs[0].style.kerning, 0.5);

    // Traits accumulate over earlier passes: italics inside a heading keep the heading's.
    const QString italicInHeading = "# *a*";
    HighlightedText italic = MarkdownHighlighter::highlight(italicInHeading, EditorFont::spectral);
    // In "# *a*" offset 3 is the 'a' inside the asterisks.
    const StyleRun *inner = italic.runAt(3);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->style.font.traits, headingTraits | italicTrait);
    EXPECT_DOUBLE_EQ(inner->style.font.pointSize, 25.0);
}

TEST(MarkdownHighlighter, LineSpacingFollowsTheFontKind)
{
    // Only the system font gets a line spacing of 1.5; every other editor font gets 0.
    for (EditorFont font : allEditorFonts) {
        const HighlightedText result = MarkdownHighlighter::highlight("a\nb", font);
        EXPECT_DOUBLE_EQ(result.lineSpacing, font == EditorFont::sanFrancisco ? 1.5 : 0.0)
            << rawValue(font);
    }
}

TEST(MarkdownHighlighter, OrderedListRegexFindsTheMarkerOfAnyLine)
{
    // The lines end in LF, CRLF and U+2028; "intro" has no marker. Each marker is captured with
    // the blank or tab after it, and "12. " shows that numbers may have several digits.
    const QString text = text16(u"intro\n12. a\r\n3. b\u20284.\tc");
    QStringList markers;
    for (auto it = orderedListRegex().globalMatch(text); it.hasNext();)
        markers << it.next().captured();
    EXPECT_EQ(markers, (QStringList{"12. ", "3. ", "4.\t"}));
}

// A long text styles like its parts: chunks that no match crosses must style
// the same at every copy, wherever they stand in the text.
TEST(MarkdownHighlighter, LongTextStylesLikeItsParts)
{
    // Each construct is closed within the chunk, which ends in a blank line, so no match crosses
    // from one copy into the next.
    const QString chunk = text16(u"# Title `code`\n\n**bold *it* x** and _it_ ***both***\n- item\n1. one\n"
                                 u"[a](b) <button>Go</button>\n> quote\n```\nfenced\n```\n"
                                 u"https://example.com/x\n\n---\n\n\U0001F600 `a` __b__\n\n");
    const HighlightedText single = MarkdownHighlighter::highlight(chunk, EditorFont::hoeflerText);
    QString text;
    // The text is made of whole copies only, at least 300 Ki units long, so the offsets below land
    // on every copy's start.
    while (text.size() < 300 * 1024)
        text += chunk;
    const HighlightedText whole = MarkdownHighlighter::highlight(text, EditorFont::hoeflerText);
    checkCoverage(whole, text);

    std::vector<StyleRun> expected;
    // The expected runs are the single chunk's runs shifted by each copy's offset.
    for (qsizetype offset = 0; offset < text.size(); offset += chunk.size()) {
        for (StyleRun run : single.runs) {
            run.start += offset;
            // Neighbouring copies join where a chunk ends in its first style.
            if (!expected.empty() && expected.back().style == run.style && expected.back().end() == run.start)
                expected.back().length += run.length;
            else
                expected.push_back(run);
        }
    }
    // Comparing the counts first gives a readable failure before the full comparison of the lists.
    EXPECT_EQ(whole.runs.size(), expected.size());
    EXPECT_TRUE(whole.runs == expected);
}

// Random Markdown-ish text with every kind of line end and surrogates, paired
// and unpaired: the engine must neither crash nor lose or misplace a unit.
TEST(MarkdownHighlighter, RandomTextIsAlwaysCoveredExactly)
{
    // The alphabet holds each Markdown marker together with LF, CR and U+2028 line ends.
    const std::u16string alphabet = u"ab #*_-`>[]()!.1 \n\n\r\u2028<>/:";
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        QString text;
        // A length of zero is possible, so empty text is covered too.
        const int length = std::uniform_int_distribution<int>(0, 160)(random);
        for (int i = 0; i < length; ++i) {
            const int pick = std::uniform_int_distribution<int>(0, 99)(random);
            // Out of 100 picks, 0-3 add an emoji as a surrogate pair, 4-5 a lone high surrogate,
            // 6-7 a lone low surrogate, and the rest one alphabet unit.
            if (pick < 4)
                text += QString::fromUtf16(u"\U0001F600");
            else if (pick < 6)
                text += QChar(0xD83D); // unpaired high surrogate
            else if (pick < 8)
                text += QChar(0xDE00); // unpaired low surrogate
            else
                text += QChar(alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)]);
        }
        // The trace reports the text's length in UTF-16 units.
        SCOPED_TRACE(text.toStdU16String().size());
        // Rounds cycle through every editor font in turn.
        const EditorFont font = allEditorFonts[round % allEditorFonts.size()];
        checkCoverage(MarkdownHighlighter::highlight(text, font), text);
    }
}
