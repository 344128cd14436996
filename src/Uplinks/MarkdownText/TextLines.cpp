#include "Uplinks/MarkdownText/TextLines.h"

#include <QTextBoundaryFinder>

namespace scrivo {

namespace {

bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\u0085' || u == u'\u2028' || u == u'\u2029';
}

// The start of the line that holds `index`: just after the previous terminator.
qsizetype lineStartAt(QStringView text, qsizetype index)
{
    qsizetype start = index;
    // An LF at `index` after a CR ends the same line as that CR.
    if (start < text.size() && text[start] == u'\n' && start > 0 && text[start - 1] == u'\r')
        --start;
    while (start > 0 && !isLineTerminator(text[start - 1]))
        --start;
    return start;
}

} // namespace

TextRange lineRangeAt(QStringView text, qsizetype index)
{
    index = qBound<qsizetype>(0, index, text.size());
    const qsizetype start = lineStartAt(text, index);
    qsizetype end = index;
    // From a CR, the LF that follows belongs to this line's terminator.
    if (end < text.size() && text[end] == u'\n' && end > start && text[end - 1] == u'\r') {
        ++end;
    } else {
        while (end < text.size() && !isLineTerminator(text[end]))
            ++end;
        if (end < text.size()) {
            const bool crlf = text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n';
            end += crlf ? 2 : 1;
        }
    }
    return {start, end - start};
}

bool isCharacterBoundary(QStringView text, qsizetype position)
{
    if (position <= 0 || position >= text.size())
        return position == 0 || position == text.size();
    // Every line terminator but the CR of a CR LF pair ends a cluster, so the
    // clusters around `position` are found within its line and the unit after it.
    const qsizetype start = lineStartAt(text, position - 1);
    const qsizetype end = qMin(text.size(), position + 2);
    const QStringView window = text.mid(start, end - start);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window.data(), int(window.size()));
    finder.setPosition(int(position - start));
    return finder.isAtBoundary();
}

bool fitsCharacters(QStringView text, TextRange range)
{
    if (range.location < 0 || range.length < 0 || range.end() > text.size())
        return false;
    return isCharacterBoundary(text, range.location) && isCharacterBoundary(text, range.end());
}

} // namespace scrivo
