#include "Uplinks/MarkdownText/MarkdownPatterns.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace scrivo;

namespace {

using Spans = std::vector<Pcre2Pattern::Span>;

const QRegularExpression &regexOf(MarkdownPattern pattern)
{
    using Getter = const QRegularExpression &(*)();
    static constexpr Getter getters[markdownPatternCount] = {
        inlineCodeRegex, horizontalRuleRegex, headingRegex, boldRegex, asteriskItalicsRegex,
        underscoreItalicsRegex, boldItalicsRegex, bulletListRegex, orderedListRegex, linkRegex,
        codeBlockRegex, buttonTagRegex, blockquoteRegex, embedLineRegex,
    };
    return getters[int(pattern)]();
}

Spans qtMatches(MarkdownPattern pattern, const QString &subject)
{
    Spans spans;
    for (auto it = regexOf(pattern).globalMatch(subject); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength() > 0)
            spans.emplace_back(match.capturedStart(), match.capturedEnd());
    }
    return spans;
}

// Every pattern finds through PCRE2 directly exactly what QRegularExpression
// finds with it: the same options, line ends, Unicode classes and limits.
void expectSameMatches(const QString &subject)
{
    Spans direct;
    for (int p = 0; p < markdownPatternCount; ++p) {
        SCOPED_TRACE(p);
        const auto pattern = MarkdownPattern(p);
        pcre2PatternOf(pattern).findAll(subject, direct);
        EXPECT_EQ(direct, qtMatches(pattern, subject));
    }
}

} // namespace

TEST(Pcre2Pattern, FindsWhatQRegularExpressionFinds)
{
    const QString samples[] = {
        QString::fromUtf16(u"# Title `code`\n\n**bold *it* x** and _it_ ***both***\n- item\n* star\n1. one\n. dot\n"
                           u"[a](b) ![i](u) <button>Go</button> < button x>y< / button>\n> quote\n```\nfenced\n```\n"
                           u"https://example.com/x\nhttps://caf\u00e9\u0301.com/p\n\n---\n\n***\n\n___\n"),
        // Line ends of every kind end ".", "^" and "$".
        QString::fromUtf16(u"# a\rb\r\n## c\u2028### d\u2029> e\x0b> f\x0c- g\x85* h\n1.\ti"),
        // Characters outside the basic plane keep the offsets in UTF-16 units.
        QString::fromUtf16(u"\U0001F600 **\U0001F600** _\U0001F600_ `\U0001F600` [\U0001F600](\U0001F600)"),
        QString(),
    };
    for (const QString &sample : samples)
        expectSameMatches(sample);
}

TEST(Pcre2Pattern, FindsWhatQRegularExpressionFindsInRandomText)
{
    const std::u16string alphabet = u"ab #*_-`>[]()!.1 \n\n\r\u2028<>/:htps";
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = std::uniform_int_distribution<int>(0, 200)(random);
        for (int i = 0; i < length; ++i) {
            if (std::uniform_int_distribution<int>(0, 49)(random) == 0)
                text += QString::fromUtf16(u"\U0001F600");
            else
                text += QChar(alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)]);
        }
        SCOPED_TRACE(text.toStdString());
        expectSameMatches(text);
    }
}

// A match that repeats a group over a long stretch (a fenced block across a
// long text) needs more JIT stack than a short one; where that runs out must
// not differ either.
TEST(Pcre2Pattern, LongMatchesEndWhereQRegularExpressionEndsThem)
{
    for (const int length : {1000, 100000, 400000}) {
        SCOPED_TRACE(length);
        QString text = "```";
        text += QString(length, QLatin1Char('x'));
        text += "```\n**";
        text += QString(length, QLatin1Char('y'));
        text += "** `a` ```b```";
        expectSameMatches(text);
    }
}
