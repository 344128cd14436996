#pragma once

#include "Uplinks/MarkdownText/Pcre2Pattern.h"

#include <QRegularExpression>

namespace scrivo {

// The fixed Markdown patterns of the highlighter. Each is compiled once, on first
// use, under the language's thread-safe static initialisation, and only read
// afterwards, so any thread may match with them (the list continuation uses
// `orderedListRegex` as well).
//
// All are compiled with Unicode properties, and "(*ANY)" makes ".", "^" and "$"
// treat CR, LF, CRLF, VT, FF, NEL, U+2028 and U+2029 as line ends, the line
// ends the editor's text system knows; PCRE2 alone would only know LF.

// The patterns in the order the highlighter applies them.
enum class MarkdownPattern {
    inlineCode, horizontalRule, heading, bold, asteriskItalics, underscoreItalics, boldItalics,
    bulletList, orderedList, link, codeBlock, buttonTag, blockquote, embedLine
};
inline constexpr int markdownPatternCount = 14;

// The same pattern, compiled with the same options, for PCRE2 directly: the
// highlighter searches the whole text with every pattern on each keystroke.
const Pcre2Pattern &pcre2PatternOf(MarkdownPattern pattern);

const QRegularExpression &inlineCodeRegex();
const QRegularExpression &horizontalRuleRegex();
const QRegularExpression &headingRegex();
const QRegularExpression &boldRegex();
const QRegularExpression &asteriskItalicsRegex();
const QRegularExpression &underscoreItalicsRegex();
const QRegularExpression &boldItalicsRegex();
const QRegularExpression &bulletListRegex();
const QRegularExpression &orderedListRegex();
const QRegularExpression &linkRegex();
const QRegularExpression &codeBlockRegex();
const QRegularExpression &buttonTagRegex();
const QRegularExpression &blockquoteRegex();
const QRegularExpression &embedLineRegex();

} // namespace scrivo
