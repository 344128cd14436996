/*
 * Builds the five embed link patterns from the host names and decides whether a paragraph's text
 * is a lone link to one of them. Each pattern is compiled once, on first call, with Unicode
 * properties so the word class covers every script; a pattern that fails to compile stops the
 * process. detect trims blanks and tabs but not line breaks, tries the patterns in a fixed order
 * and returns the first match's type, else paragraph. recognisedLink trims the same way, so it
 * returns exactly the string detect matched.
 */
#include "Uplinks/Conversion/EmbedPatterns.h"

#include <QString>

namespace scrivo {

namespace {

const QString wordClass = QStringLiteral("\\p{L}\\p{M}\\p{Nd}\\p{Pc}");
const QString word = "[" + wordClass + "]";
const QString wordOrDot = "[" + wordClass + ".]";
const QString notLineBreak = QStringLiteral("[^\\n\\r\\x{85}\\x{2028}\\x{2029}]");

QString escapedHost(std::string_view host)
{
    // Escaping makes the dot in a host such as "vimeo.com" match only a literal dot.
    return QRegularExpression::escape(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())));
}

QRegularExpression compile(const QString &pattern)
{
    QRegularExpression regex(pattern, QRegularExpression::UseUnicodePropertiesOption);
    if (!regex.isValid())
        qFatal("EmbedPatterns.cpp: an embed pattern does not compile: %s", qPrintable(regex.errorString()));
    // Compiles the pattern now rather than on its first match.
    regex.optimize();
    return regex;
}

// Blanks, tabs and the other space separators; line breaks are not trimmed.
bool isTrimmable(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmed(std::string_view text)
{
    const QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    qsizetype begin = 0;
    qsizetype end = all.size();
    while (begin < end && isTrimmable(all[begin]))
        ++begin;
    // The bound end > begin keeps an all-blank text from being scanned twice; such a text gives an
    // empty string.
    while (end > begin && isTrimmable(all[end - 1]))
        --end;
    return all.mid(begin, end - begin);
}

} // namespace

const QRegularExpression &vimeoEmbedRegex()
{
    static const QRegularExpression regex =
        compile("^https://(www\\.)?" + escapedHost(EmbedHosts::vimeo) + "/\\d+\\z");
    return regex;
}

const QRegularExpression &youtubeEmbedRegex()
{
    static const QRegularExpression regex =
        compile("^https://(www\\.)?" + escapedHost(EmbedHosts::youtube) + "/watch\\?v=" + word + "+\\z");
    return regex;
}

const QRegularExpression &twitterEmbedRegex()
{
    static const QRegularExpression regex =
        compile("^https://(www\\.)?" + escapedHost(EmbedHosts::twitter) + "/" + notLineBreak + "*/status/[^\\s]*\\z");
    return regex;
}

const QRegularExpression &spotifyEmbedRegex()
{
    static const QRegularExpression regex = compile("^https://(www\\.)?" + wordOrDot + "*\\." +
                                                    escapedHost(EmbedHosts::spotify) + "/[^\\s]*\\z");
    return regex;
}

const QRegularExpression &soundcloudEmbedRegex()
{
    static const QRegularExpression regex = compile("^https://(www\\.)?" + wordOrDot + "*" +
                                                    escapedHost(EmbedHosts::soundcloud) + "/[^\\s]*\\z");
    return regex;
}

namespace EmbedPatterns {

std::string recognisedLink(std::string_view text)
{
    return trimmed(text).toStdString();
}

BodyNodeType detect(std::string_view text)
{
    if (text.size() > maxLinkBytes || text.find("https://") == std::string_view::npos)
        return BodyNodeType::paragraph;
    const QString link = trimmed(text);
    // Only the first matching pattern counts.
    const std::pair<const QRegularExpression &, BodyNodeType> patterns[] = {
        {vimeoEmbedRegex(), BodyNodeType::vimeo},
        {youtubeEmbedRegex(), BodyNodeType::youtube},
        {twitterEmbedRegex(), BodyNodeType::twitter},
        {spotifyEmbedRegex(), BodyNodeType::spotify},
        {soundcloudEmbedRegex(), BodyNodeType::soundcloud},
    };
    for (const auto &[regex, type] : patterns)
        if (regex.match(link).hasMatch())
            return type;
    return BodyNodeType::paragraph;
}

} // namespace EmbedPatterns
} // namespace scrivo
