#include "Platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>

namespace scrivo::platform {

namespace {

std::optional<QString> strictUtf8(const QByteArray &data)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// text/x-moz-url is written by browsers as UTF-16 ("url\ntitle"); other
// programs write it as UTF-8. A NUL byte tells the two apart.
std::optional<QString> mozUrlText(const QByteArray &data)
{
    if (!data.contains('\0'))
        return strictUtf8(data);
    if (data.size() % 2 != 0)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// First line that is not a comment (text/uri-list, RFC 2483), or the first
// line for x-moz-url, whose second line is a title.
std::optional<QString> firstUrlLine(const QString &text, bool skipComments)
{
    const auto lines = QStringView(text).split(QLatin1Char('\n'));
    for (QStringView line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (skipComments && line.startsWith(QLatin1Char('#')))
            continue;
        if (line.isEmpty())
            return std::nullopt;
        return line.toString();
    }
    return std::nullopt;
}

// The whole plain text, trimmed, when it is one URL-shaped word: a scheme,
// a colon and nothing that separates words or lines.
std::optional<QString> soleUrl(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    for (QChar c : trimmed)
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            return std::nullopt;
    return trimmed;
}

} // namespace

std::optional<QString> Clipboard::firstUrlText(const QMimeData *data)
{
    if (!data)
        return std::nullopt;
    static const QString uriList = QStringLiteral("text/uri-list");
    static const QString mozUrl = QStringLiteral("text/x-moz-url");
    if (data->hasFormat(uriList)) {
        auto text = strictUtf8(data->data(uriList));
        return text ? firstUrlLine(*text, true) : std::nullopt;
    }
    if (data->hasFormat(mozUrl)) {
        auto text = mozUrlText(data->data(mozUrl));
        return text ? firstUrlLine(*text, false) : std::nullopt;
    }
    // The same text is often offered both ways; the one that names its
    // encoding goes first.
    for (const QString &plain : {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")}) {
        if (data->hasFormat(plain)) {
            auto text = strictUtf8(data->data(plain));
            return text ? soleUrl(*text) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QString> Clipboard::firstUrlText()
{
    return firstUrlText(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard));
}

void Clipboard::setText(const QString &text) { QGuiApplication::clipboard()->setText(text); }

void Clipboard::clear() { QGuiApplication::clipboard()->clear(QClipboard::Clipboard); }

} // namespace scrivo::platform
