#pragma once

#include "Uplinks/Conversion/BodyNode.h"
#include "Uplinks/Transport/HttpTransport.h"
#include "Uplinks/Transport/PublicationSession.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace scrivo {

// Asks the service for the data of a social-post, Spotify or SoundCloud embed.
class EmbedUplink {
public:
    static constexpr std::chrono::milliseconds defaultTimeLimit{5000};

    // GET https://DOMAIN.HOST/api/v1/KIND?url=LINK with the session cookie,
    // blocking the calling thread (never the main thread) until the answer
    // has come or the transfer has failed, for at most defaultTimeLimit in
    // all. The answer is read as one attribute object whatever its status;
    // none when there is no readable answer.
    static std::optional<BodyNodeAttrs> getEmbed(BodyNodeType type, const std::string &url,
                                                 const PublicationSession &session);

    // The answer's body read as one attribute object, whatever the status;
    // none for a transport failure or a body that does not read.
    static std::optional<BodyNodeAttrs> handleEmbedResponse(const HttpResult &result);

    // The kind word of the request path: "tweet", "spotify", "soundcloud";
    // none for any other type.
    static std::optional<std::string_view> kindWord(BodyNodeType type);

    // Every character outside urlQueryAllowed (letters, marks and numbers of
    // any script, "." and "_") written as %XX for each of its UTF-8 bytes.
    static std::string percentEncode(std::string_view link);

    // Shortens the overall limit so a test of a trickling peer ends quickly.
    static void setTimeLimitForTesting(std::chrono::milliseconds limit);
    static void resetTimeLimitForTesting();
};

} // namespace scrivo
