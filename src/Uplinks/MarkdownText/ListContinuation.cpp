#include "Uplinks/MarkdownText/ListContinuation.h"

#include "Uplinks/MarkdownText/MarkdownPatterns.h"
#include "Uplinks/MarkdownText/TextLines.h"

#include <QRegularExpression>

#include <charconv>
#include <limits>
#include <optional>
#include <string>

namespace scrivo {

namespace {

// A marker, at most one blank and the line feed: an item with nothing in it.
const QRegularExpression &bulletItemRegex()
{
    static const QRegularExpression regex = [] {
        QRegularExpression compiled(QStringLiteral("^(\\*|-)\\s?\\n$"), QRegularExpression::UseUnicodePropertiesOption);
        // A constant: one that does not compile is a programming error.
        if (!compiled.isValid())
            qFatal("ListContinuation: the empty-item pattern does not compile: %s", qPrintable(compiled.errorString()));
        return compiled;
    }();
    return regex;
}

// The line that Return has just ended, when the change was a Return at a
// place the continuation can work with.
std::optional<TextRange> endedLine(const QString &text, TextRange selection, const QString &lastKeyPressed)
{
    const qsizetype cursor = selection.location;
    if (cursor < 1 || cursor > text.size() || lastKeyPressed != QStringLiteral("\n"))
        return std::nullopt;
    if (!fitsCharacters(text, {cursor - 1, 1}))
        return std::nullopt;
    return lineRangeAt(text, cursor - 1);
}

} // namespace

bool endsWithHardBreak(QStringView line)
{
    if (!line.endsWith(u'\n'))
        return false;
    const QStringView body = line.chopped(1);
    if (body.endsWith(u"  "))
        return true;
    qsizetype backslashes = 0;
    while (backslashes < body.size() && body[body.size() - 1 - backslashes] == u'\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

namespace {

// The line an item starts on: the ended line itself, or, when the lines
// before it end in hard breaks, the first line of that run (the item goes on
// across them, as Shift+Return writes it).
TextRange itemLineOf(const QString &text, TextRange line)
{
    while (line.location > 0) {
        const TextRange previous = lineRangeAt(text, line.location - 1);
        if (!endsWithHardBreak(QStringView(text).mid(previous.location, previous.length)))
            break;
        line = previous;
    }
    return line;
}

// A whole decimal number of ASCII digits that fits in 64 signed bits.
std::optional<qint64> decimalNumber(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    std::string ascii;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        ascii.push_back(char(c.unicode()));
    }
    qint64 value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size())
        return std::nullopt;
    return value;
}

} // namespace

ContinuedText continueBulletedList(const QString &text, TextRange selection, const QString &lastKeyPressed)
{
    const auto line = endedLine(text, selection, lastKeyPressed);
    if (!line || line->length == 0)
        return {text, selection};
    const QStringView endedText = QStringView(text).mid(line->location, line->length);
    const QChar last = endedText.back();
    if (last != u'\n' && last != u'\r')
        return {text, selection};
    const TextRange item = itemLineOf(text, *line);
    const QStringView lineText = QStringView(text).mid(item.location, item.length);
    // The first two characters must be the marker and a blank, so a rule line
    // ("---") and a marker alone ("-") are left alone.
    const bool marker = lineText.startsWith(u"- ") || lineText.startsWith(u"* ");
    if (!marker || !isCharacterBoundary(lineText, 2))
        return {text, selection};

    // An item that goes on across hard breaks has content.
    const QRegularExpressionMatch empty =
        item.location == line->location ? bulletItemRegex().match(lineText) : QRegularExpressionMatch();
    QString result = text;
    const qsizetype cursor = selection.location;
    if (!empty.hasMatch()) {
        result.insert(cursor, lineText.first(2));
        return {result, {cursor + 2, selection.length}};
    }
    // An empty item: the marker goes, the line stays as an empty line.
    result.replace(line->location + empty.capturedStart(), empty.capturedLength(), QStringLiteral("\n"));
    return {result, {cursor - 2, selection.length}};
}

ContinuedText continueNumberedList(const QString &text, TextRange selection, const QString &lastKeyPressed)
{
    const auto line = endedLine(text, selection, lastKeyPressed);
    if (!line)
        return {text, selection};
    const TextRange item = itemLineOf(text, *line);
    const QStringView lineText = QStringView(text).mid(item.location, item.length);
    const QRegularExpressionMatch marker = orderedListRegex().match(lineText);
    if (!marker.hasMatch())
        return {text, selection};

    const qsizetype markerStart = item.location + marker.capturedStart();
    const qsizetype markerEnd = item.location + marker.capturedEnd();
    const QStringView number = QStringView(text).mid(markerStart, qMax<qsizetype>(0, marker.capturedLength() - 2));
    const qsizetype cursor = selection.location;
    QString result = text;
    if (item.location != line->location || markerEnd + 1 < item.end()) {
        // The item has content: the next one gets the following number.
        const auto value = decimalNumber(number);
        if (!value || *value == std::numeric_limits<qint64>::max())
            return {text, selection};
        const QString next = QString::number(*value + 1) + QStringLiteral(". ");
        result.insert(cursor, next);
        return {result, {cursor + next.size(), selection.length}};
    }
    // Only the line's end follows the marker: the list ends here.
    result.remove(markerStart, markerEnd - markerStart);
    return {result, {cursor - (markerEnd - markerStart), selection.length}};
}

} // namespace scrivo
