/*
 * Compiles each highlighting pattern once, on first use, into a function-local static and returns
 * a reference to it. Every pattern goes through compile. compile prefixes the newline setting,
 * turns on Unicode properties and optimizes the pattern right away. It ends the program if a
 * pattern does not compile.
 */
#include "Uplinks/MarkdownPatterns.h"

#include <QtGlobal>

namespace scrivo {

namespace {

using Options = QRegularExpression::PatternOptions;
constexpr auto anchorsMatchLines = QRegularExpression::MultilineOption;
constexpr auto dotMatchesLineSeparators = QRegularExpression::DotMatchesEverythingOption;

QRegularExpression compile(const QString &pattern, Options options = {})
{
    // (*ANY) makes any Unicode newline sequence, not only '\n', count as a line end for ^, $ and
    // '.'.
    QRegularExpression regex(QStringLiteral("(*ANY)") + pattern, options | QRegularExpression::UseUnicodePropertiesOption);
    // The patterns are constants: one that does not compile is a programming error.
    if (!regex.isValid())
        qFatal("MarkdownPatterns: %s does not compile: %s", qPrintable(pattern), qPrintable(regex.errorString()));
    regex.optimize();
    return regex;
}

// "\w" as letters, marks, digits and connector punctuation of every script;
// PCRE2's own \w would miss combining marks.
#define WORD_CHAR "\\p{L}\\p{M}\\p{Nd}\\p{Pc}"

} // namespace

const QRegularExpression &inlineCodeRegex()
{
    static const QRegularExpression regex = compile(QStringLiteral("`[^`]*`"));
    return regex;
}

const QRegularExpression &horizontalRuleRegex()
{
    // Needs a blank line before the rule: '\n\n---\n' matches, but '---' on the text's first line
    // does not.
    static const QRegularExpression regex = compile(QStringLiteral("\n\n(-{3}|\\*{3})\n"));
    return regex;
}

const QRegularExpression &headingRegex()
{
    static const QRegularExpression regex = compile(QStringLiteral("^#{1,6}\\s.*$"), anchorsMatchLines);
    return regex;
}

const QRegularExpression &boldRegex()
{
    // A doubled marker, then content in which that same pair never starts, then the pair again.
    // '**a*b**' matches as a whole.
    static const QRegularExpression regex = compile(QStringLiteral("((\\*|_){2})((?!\\1).)+\\1"));
    return regex;
}

const QRegularExpression &asteriskItalicsRegex()
{
    // In '*a*' the whole span matches. '**a**' gives no match, because the lookarounds reject an
    // asterisk next to the marker.
    static const QRegularExpression regex = compile(QStringLiteral("(?<!\\*)(\\*)((?!\\1).)+\\1(?!\\*)"));
    return regex;
}

const QRegularExpression &underscoreItalicsRegex()
{
    // Only an asterisk after the closing underscore rejects a match. [^_]+ lets the content run
    // across line breaks.
    static const QRegularExpression regex = compile(QStringLiteral("(?<!_)_[^_]+_(?!\\*)"));
    return regex;
}

const QRegularExpression &boldItalicsRegex()
{
    // Three asterisks, content with no asterisk, then three asterisks, as in '***a***'.
    static const QRegularExpression regex = compile(QStringLiteral("(\\*){3}((?!\\1).)+\\1{3}"));
    return regex;
}

const QRegularExpression &bulletListRegex()
{
    static const QRegularExpression regex = compile(QStringLiteral("^(\\-|\\*)\\s"), anchorsMatchLines);
    return regex;
}

const QRegularExpression &orderedListRegex()
{
    static const QRegularExpression regex = compile(QStringLiteral("^\\d*\\.\\s"), anchorsMatchLines);
    return regex;
}

const QRegularExpression &linkRegex()
{
    // The lazy group ends at the first ')' after the brackets. The optional '!' also takes in
    // image links.
    static const QRegularExpression regex = compile(QStringLiteral("!?\\[([^\\[\\]]*)\\]\\((.*?)\\)"));
    return regex;
}

const QRegularExpression &codeBlockRegex()
{
    // Here '.' crosses line breaks so a fenced block can span lines. The content holds no
    // backtick, so the block ends at the first '```'.
    static const QRegularExpression regex = compile(QStringLiteral("(`){3}((?!\\1).)+\\1{3}"), dotMatchesLineSeparators);
    return regex;
}

const QRegularExpression &buttonTagRegex()
{
    static const QRegularExpression regex = compile(QStringLiteral("<\\s*button[^>]*>(.*?)<\\s*/\\s*button>"));
    return regex;
}

const QRegularExpression &blockquoteRegex()
{
    // Runs from '>' to the end of its line, since '.' stops at line breaks in this pattern.
    static const QRegularExpression regex = compile(QStringLiteral("^>.*"), anchorsMatchLines);
    return regex;
}

const QRegularExpression &embedLineRegex()
{
    static const QRegularExpression regex =
        compile(QStringLiteral("^https://[" WORD_CHAR ".]+\\.com/[^\\s]*$"), anchorsMatchLines);
    return regex;
}

} // namespace scrivo
