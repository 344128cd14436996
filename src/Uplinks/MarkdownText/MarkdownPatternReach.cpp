#include "Uplinks/MarkdownText/MarkdownPatternReach.h"

#include <QChar>

#include <algorithm>

namespace scrivo {

namespace {

// Exactly the line ends of "(*ANY)": a try reading on to the first of them
// stops there, so none may be left out or added.
bool isLineEnd(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// At least every character "\s" matches with Unicode properties (the
// separators, the horizontal and vertical blanks): skipping over these goes
// at least as far as "\s*" can.
bool isBlank(char16_t c)
{
    return QChar::isSpace(c) || c == 0x180E;
}

// Lines are short beside a post, so they are read rather than indexed.
qsizetype lastLineEndAtOrBefore(TextUnits text, qsizetype at)
{
    for (qsizetype i = std::min(at, text.size() - 1); i >= 0; --i)
        if (isLineEnd(text[i].unicode()))
            return i;
    return -1;
}

// The first line end at or after `from`, or the text's end.
qsizetype lineEndFrom(TextUnits text, qsizetype from)
{
    qsizetype i = std::max<qsizetype>(from, 0);
    while (i < text.size() && !isLineEnd(text[i].unicode()))
        ++i;
    return std::min(i, text.size());
}

qsizetype skipBlanks(TextUnits text, qsizetype from)
{
    qsizetype i = std::max<qsizetype>(from, 0);
    while (i < text.size() && isBlank(text[i].unicode()))
        ++i;
    return std::min(i, text.size());
}

// The farthest a button-tag try whose opening tag ends at the ">" at `close`
// reads: the lazy content stops at the line's end, but a closing tag begun
// there may run on through blanks and line ends, twice ("<", blanks, "/",
// blanks, "button>").
qsizetype buttonTagReach(TextUnits text, qsizetype close)
{
    const qsizetype lineEnd = lineEndFrom(text, close + 1);
    return skipBlanks(text, skipBlanks(text, lineEnd) + 1) + 8;
}

qsizetype unaffectedBefore(MarkdownPattern pattern, TextUnits text, const MarkPositions &marks, qsizetype p)
{
    switch (pattern) {
    case MarkdownPattern::horizontalRule:
        // Six units from a line feed.
        return p - 6;
    case MarkdownPattern::heading: {
        // A try reads its own line and, when "\s" takes the line end, the next.
        const qsizetype end = lastLineEndAtOrBefore(text, p - 2);
        return end < 0 ? 0 : lastLineEndAtOrBefore(text, end - 1) + 1;
    }
    case MarkdownPattern::inlineCode: {
        // A try at a backtick reads to the next backtick.
        const qsizetype tick = marks.lastAtOrBefore(Mark::backtick, p - 1);
        return tick >= 0 ? tick : p;
    }
    case MarkdownPattern::codeBlock: {
        // A try at a backtick reads past its three to the next backtick and three more.
        const qsizetype tick = marks.lastAtOrBefore(Mark::backtick, p - 3);
        return tick >= 0 ? tick - 2 : p - 3;
    }
    case MarkdownPattern::underscoreItalics: {
        // A try at an underscore reads to the next one and the unit after it.
        const qsizetype underscore = marks.lastAtOrBefore(Mark::underscore, p - 2);
        return underscore >= 0 ? underscore : p - 2;
    }
    case MarkdownPattern::link: {
        // A try at "[" (or "!" before one) reads to the next bracket, then to
        // the end of that bracket's line.
        const qsizetype end = lastLineEndAtOrBefore(text, p - 2);
        if (end < 0)
            return 0;
        const qsizetype bracket = marks.lastAtOrBefore(Mark::bracket, end - 2);
        return bracket >= 0 ? bracket - 1 : end - 2;
    }
    case MarkdownPattern::buttonTag: {
        // A try at "<" reads to the next ">" and from there as buttonTagReach
        // says; the reach only grows with the ">", so tries before a ">"
        // whose reach ends before the edit are all unaffected.
        for (qsizetype close = marks.lastAtOrBefore(Mark::closingAngle, p - 1); close >= 0;
             close = marks.lastAtOrBefore(Mark::closingAngle, close - 1))
            if (buttonTagReach(text, close) <= p)
                return close;
        return 0;
    }
    default:
        // Bold, italics, list markers, quote and embed lines: a try reads its
        // line, its line end and at most one unit beyond.
        return lastLineEndAtOrBefore(text, p - 2) + 1;
    }
}

// The mirror of unaffectedBefore: what tries starting at or before `s` read.
qsizetype readBefore(MarkdownPattern pattern, TextUnits text, const MarkPositions &marks, qsizetype s)
{
    switch (pattern) {
    case MarkdownPattern::horizontalRule:
        return s + 7;
    case MarkdownPattern::heading:
        return lineEndFrom(text, lineEndFrom(text, s) + 1) + 2;
    case MarkdownPattern::inlineCode: {
        const qsizetype tick = marks.firstAtOrAfter(Mark::backtick, s + 1);
        return tick >= 0 ? tick + 1 : s + 1;
    }
    case MarkdownPattern::codeBlock: {
        const qsizetype tick = marks.firstAtOrAfter(Mark::backtick, s + 3);
        return tick >= 0 ? tick + 4 : s + 6;
    }
    case MarkdownPattern::underscoreItalics: {
        const qsizetype underscore = marks.firstAtOrAfter(Mark::underscore, s + 1);
        return underscore >= 0 ? underscore + 2 : s + 2;
    }
    case MarkdownPattern::link: {
        // The "[" of a try starts at most one unit after it ("![").
        const qsizetype bracket = marks.firstAtOrAfter(Mark::bracket, s + 2);
        return lineEndFrom(text, std::max(s + 1, bracket) + 2) + 2;
    }
    case MarkdownPattern::buttonTag: {
        // "<", blanks, "button", then on to the next ">".
        // Earlier tries may stop at an earlier ">", never at a later one.
        const qsizetype word = skipBlanks(text, s + 1);
        qsizetype close = marks.firstAtOrAfter(Mark::closingAngle, word + 6);
        if (close < 0)
            close = marks.lastAtOrBefore(Mark::closingAngle, word + 5);
        return std::max(word + 8, close >= 0 ? buttonTagReach(text, close) : 0);
    }
    default:
        return lineEndFrom(text, s) + 2;
    }
}

bool splitsPair(TextUnits text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate();
}

} // namespace

qsizetype triesUnaffectedBefore(MarkdownPattern pattern, TextUnits text, const MarkPositions &marks,
                                qsizetype position)
{
    qsizetype before = std::clamp<qsizetype>(unaffectedBefore(pattern, text, marks, position), 0, position);
    return splitsPair(text, before) ? before - 1 : before;
}

qsizetype triesReadBefore(MarkdownPattern pattern, TextUnits text, const MarkPositions &marks, qsizetype lastStart)
{
    qsizetype before = std::clamp<qsizetype>(readBefore(pattern, text, marks, lastStart), 0, text.size());
    return splitsPair(text, before) ? before + 1 : before;
}

} // namespace scrivo
