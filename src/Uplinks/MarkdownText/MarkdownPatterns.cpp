/*
 * Holds the fourteen Markdown pattern texts in a table indexed by MarkdownPattern and compiles
 * each one lazily in two forms, a QRegularExpression and a Pcre2Pattern, both with Unicode
 * properties plus the table's line and dot options. Each template instantiation owns one
 * function-local static, so a pattern is compiled on its first request and then shared.
 * pcre2PatternOf turns a runtime enum value into the matching instantiation through an array of
 * getters built at compile time, and the named accessors at the end do the same for the Qt forms.
 */
#include "Uplinks/MarkdownText/MarkdownPatterns.h"

// Must come before pcre2.h so that its unsuffixed names resolve to the 16-bit library, whose code
// units match QString's UTF-16.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QtGlobal>

#include <array>
#include <utility>

namespace scrivo {

namespace {

// Bit flags combined in Source::options; regex() and pcre2() each turn them into their own
// multiline and dot-all options.
enum Option : unsigned { noOption = 0, anchorsMatchLines = 1, dotMatchesLineSeparators = 2 };

struct Source {
    const char *pattern;
    unsigned options;
};

// "\w" as letters, marks, digits and connector punctuation of every script;
// PCRE2's own \w would miss combining marks.
#define WORD_CHAR "\\p{L}\\p{M}\\p{Nd}\\p{Pc}"

// Indexed by MarkdownPattern.
constexpr Source sources[markdownPatternCount] = {
    {"`[^`]*`", noOption},
    {"\n\n(-{3}|\\*{3})\n", noOption},
    {"^#{1,6}\\s.*$", anchorsMatchLines},
    {"((\\*|_){2})((?!\\1).)+\\1", noOption},
    {"(?<!\\*)(\\*)((?!\\1).)+\\1(?!\\*)", noOption},
    {"(?<!_)_[^_]+_(?!\\*)", noOption},
    {"(\\*){3}((?!\\1).)+\\1{3}", noOption},
    {"^(\\-|\\*)\\s", anchorsMatchLines},
    {"^\\d*\\.\\s", anchorsMatchLines},
    {"!?\\[([^\\[\\]]*)\\]\\((.*?)\\)", noOption},
    {"(`){3}((?!\\1).)+\\1{3}", dotMatchesLineSeparators},
    {"<\\s*button[^>]*>(.*?)<\\s*/\\s*button>", noOption},
    {"^>.*", anchorsMatchLines},
    {"^https://[" WORD_CHAR ".]+\\.com/[^\\s]*$", anchorsMatchLines},
};

QString patternText(MarkdownPattern pattern)
{
    // Both compiled forms start from this text, so the Qt and PCRE2 matchers share the same
    // "(*ANY)" line ends.
    return QStringLiteral("(*ANY)") + QString::fromLatin1(sources[int(pattern)].pattern);
}

// The compiled patterns are never destroyed: a queue's thread (the styling
// of a long text) may still be matching with them while the process ends.
template <MarkdownPattern P>
const QRegularExpression &regex()
{
    static const auto *compiled = new QRegularExpression([] {
        const unsigned options = sources[int(P)].options;
        // Unicode properties always on, so "\s", "\d" and "\p{...}" cover every script in both
        // forms.
        QRegularExpression::PatternOptions qtOptions = QRegularExpression::UseUnicodePropertiesOption;
        if (options & anchorsMatchLines)
            qtOptions |= QRegularExpression::MultilineOption;
        if (options & dotMatchesLineSeparators)
            qtOptions |= QRegularExpression::DotMatchesEverythingOption;
        QRegularExpression regex(patternText(P), qtOptions);
        // The patterns are constants: one that does not compile is a programming error.
        if (!regex.isValid())
            qFatal("MarkdownPatterns: %s does not compile: %s", sources[int(P)].pattern, qPrintable(regex.errorString()));
        // Compiles now, JIT included where available, rather than on the first match.
        regex.optimize();
        return regex;
    }());
    return *compiled;
}

template <MarkdownPattern P>
const Pcre2Pattern &pcre2()
{
    static const auto *compiled = [] {
        const unsigned options = sources[int(P)].options;
        // The same mapping as regex(): PCRE2_UCP stands for the Unicode properties option,
        // MULTILINE and DOTALL for the two table flags.
        return new Pcre2Pattern(patternText(P), PCRE2_UCP | ((options & anchorsMatchLines) ? PCRE2_MULTILINE : 0)
                                                    | ((options & dotMatchesLineSeparators) ? PCRE2_DOTALL : 0));
    }();
    return *compiled;
}

// Expands to one pcre2<P> instantiation per index from 0 to markdownPatternCount - 1, so the
// getter at position i serves MarkdownPattern(i).
template <int... P>
constexpr auto pcre2Getters(std::integer_sequence<int, P...>)
{
    using Getter = const Pcre2Pattern &(*)();
    return std::array<Getter, sizeof...(P)>{pcre2<MarkdownPattern(P)>...};
}

} // namespace

const Pcre2Pattern &pcre2PatternOf(MarkdownPattern pattern)
{
    // Built at compile time; int(pattern) must lie below markdownPatternCount, since the array
    // holds exactly that many getters.
    static constexpr auto getters = pcre2Getters(std::make_integer_sequence<int, markdownPatternCount>{});
    return getters[int(pattern)]();
}

const QRegularExpression &inlineCodeRegex() { return regex<MarkdownPattern::inlineCode>(); }
const QRegularExpression &horizontalRuleRegex() { return regex<MarkdownPattern::horizontalRule>(); }
const QRegularExpression &headingRegex() { return regex<MarkdownPattern::heading>(); }
const QRegularExpression &boldRegex() { return regex<MarkdownPattern::bold>(); }
const QRegularExpression &asteriskItalicsRegex() { return regex<MarkdownPattern::asteriskItalics>(); }
const QRegularExpression &underscoreItalicsRegex() { return regex<MarkdownPattern::underscoreItalics>(); }
const QRegularExpression &boldItalicsRegex() { return regex<MarkdownPattern::boldItalics>(); }
const QRegularExpression &bulletListRegex() { return regex<MarkdownPattern::bulletList>(); }
const QRegularExpression &orderedListRegex() { return regex<MarkdownPattern::orderedList>(); }
const QRegularExpression &linkRegex() { return regex<MarkdownPattern::link>(); }
const QRegularExpression &codeBlockRegex() { return regex<MarkdownPattern::codeBlock>(); }
const QRegularExpression &buttonTagRegex() { return regex<MarkdownPattern::buttonTag>(); }
const QRegularExpression &blockquoteRegex() { return regex<MarkdownPattern::blockquote>(); }
const QRegularExpression &embedLineRegex() { return regex<MarkdownPattern::embedLine>(); }

} // namespace scrivo
