/*
 * Builds the embed request for a node's kind, percent-encodes the link into its query, sends it
 * and waits under a process-wide time limit, then reads any answer body as one attribute object. A
 * type without a kind word sends nothing. getEmbed reads the limit once per call, so the test
 * setters affect only requests started after them.
 */
#include "Uplinks/EmbedUplink.h"

#include "Uplinks/Conversion/BodyNodeJson.h"
#include "Uplinks/Transport/HttpTransport.h"
#include "Uplinks/Transport/ServiceRequest.h"

#include <QChar>

#include <atomic>
#include <QList>
#include <QString>

namespace scrivo {

namespace {

// Atomic so that a test can change the limit while a converting thread reads it.
std::atomic<long> timeLimitMilliseconds{EmbedUplink::defaultTimeLimit.count()};

// Keeps a code point unescaped only if it is a dot, an underscore, or in a letter, mark or number
// category. Everything else is escaped, including '-', '/', '&' and '=', so the link cannot add
// query parameters of its own.
bool urlQueryAllowed(char32_t codePoint)
{
    if (codePoint == '.' || codePoint == '_')
        return true;
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase: case QChar::Letter_Lowercase: case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier: case QChar::Letter_Other:
    case QChar::Mark_NonSpacing: case QChar::Mark_SpacingCombining: case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit: case QChar::Number_Letter: case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<std::string_view> EmbedUplink::kindWord(BodyNodeType type)
{
    switch (type) {
    case BodyNodeType::twitter: return "tweet";
    case BodyNodeType::spotify: return "spotify";
    case BodyNodeType::soundcloud: return "soundcloud";
    default: return std::nullopt;
    }
}

std::string EmbedUplink::percentEncode(std::string_view link)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QString text = QString::fromUtf8(link.data(), static_cast<qsizetype>(link.size()));
    std::string out;
    // Worst case is three output bytes per input byte, since each byte becomes %XX.
    out.reserve(link.size() * 3);
    for (const uint ucs4 : text.toUcs4()) {
        const char32_t codePoint = ucs4;
        const QByteArray bytes = QString::fromUcs4(&codePoint, 1).toUtf8();
        if (urlQueryAllowed(codePoint)) {
            out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            continue;
        }
        // For example, a space (0x20) becomes %20. 'é' is a letter and is copied as is, while '€'
        // (bytes E2 82 AC) becomes %E2%82%AC.
        for (const char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

std::optional<BodyNodeAttrs> EmbedUplink::getEmbed(BodyNodeType type, const std::string &url,
                                                   const PublicationSession &session)
{
    const auto kind = kindWord(type);
    if (!kind)
        return std::nullopt;
    // The link is escaped before it is joined, so an '&' or '#' inside it stays within the url
    // parameter.
    const auto built = ServiceRequest::publication(session.domain,
                                                   "/api/v1/" + std::string(*kind) + "?url=" + percentEncode(url))
                           .sessionCookie(session.plumewaySid)
                           .header("Content-Type", "application/json")
                           .build();
    // A request that fails to build yields no attributes, not an error.
    const auto *request = std::get_if<HttpRequest>(&built);
    if (!request)
        return std::nullopt;
    // The converting thread waits here, and every editor's automatic saving
    // with it: a peer that trickles its answer must not hold it for long.
    HttpRequest bounded = *request;
    bounded.totalTimeLimit = std::chrono::milliseconds(timeLimitMilliseconds.load());
    return handleEmbedResponse(HttpTransport::sendAndWait(std::move(bounded)));
}

void EmbedUplink::setTimeLimitForTesting(std::chrono::milliseconds limit)
{
    timeLimitMilliseconds = long(limit.count());
}

void EmbedUplink::resetTimeLimitForTesting()
{
    timeLimitMilliseconds = defaultTimeLimit.count();
}

std::optional<BodyNodeAttrs> EmbedUplink::handleEmbedResponse(const HttpResult &result)
{
    // No response means a transport failure. A response of any status goes on to be read.
    if (!result.response)
        return std::nullopt;
    auto attrs = BodyNodeJson::readAttrs(result.response->body);
    if (auto *read = std::get_if<BodyNodeAttrs>(&attrs))
        return std::move(*read);
    return std::nullopt;
}

} // namespace scrivo
