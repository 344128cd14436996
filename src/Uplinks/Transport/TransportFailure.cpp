/*
 * Maps libcurl result codes, and the transport's own refusals, to PlatformError values in the
 * "curl" domain with words a user can read. transportFailure groups related codes under one
 * sentence through wordsFor. Any code without its own words falls back to libcurl's text.
 * answerTooLarge, insecureAddress and transportStopped each reuse a fixed libcurl code.
 * isAnswerTooLarge recognises the error answerTooLarge makes by its domain and code.
 */
#include "Uplinks/Transport/TransportFailure.h"

#include "Uplinks/Transport/CurlLibrary.h"

#include <string>

namespace scrivo {

namespace {

// Returns null for codes it has no words for; transportFailure takes that as the cue to use
// libcurl's own text.
const char *wordsFor(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "The service's address could not be found. Check the internet connection.";
    case CURLE_COULDNT_CONNECT:
        return "The service could not be reached. Check the internet connection.";
    case CURLE_OPERATION_TIMEDOUT:
        return "The service did not answer in time.";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return "A secure connection to the service could not be made.";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return "The service's certificate could not be verified, so the connection was closed.";
    case CURLE_UNSUPPORTED_PROTOCOL:
        // A request URL other than https is refused before libcurl sees it
        // (insecureAddress); from libcurl this is an answer or a redirect in
        // a form the program does not take.
        return "The service answered in a form the program does not accept.";
    case CURLE_URL_MALFORMAT:
        return "The address of the request is not valid.";
    case CURLE_TOO_MANY_REDIRECTS:
        return "The service sent the request on too many times.";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return "The connection to the service broke off before its answer was complete.";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return "The service's answer could not be read.";
    case CURLE_OUT_OF_MEMORY:
        // libcurl also reports a header line past its own bound this way.
        return "The service's answer was too large to read.";
    case CURLE_BAD_FUNCTION_ARGUMENT:
        return "The request could not be sent as it stands.";
    // Any code not listed above, CURLE_OK included, ends up here.
    default:
        return nullptr;
    }
}

} // namespace

PlatformError transportFailure(long curlCode)
{
    // The value comes in as a long and is cast back to CURLcode; the error keeps the original
    // long.
    const auto code = CURLcode(curlCode);
    const char *words = wordsFor(code);
    return PlatformError{"curl", curlCode, words ? words : curl().easy_strerror(code)};
}

// Sizes are rounded down to whole units: a cap of 1572864 bytes reads "1 MiB", 2048 reads "2 KiB"
// and 1000 reads "1000 bytes".
PlatformError answerTooLarge(std::size_t capBytes)
{
    // A request may set a cap far below a mebibyte (a small image).
    const std::string size = capBytes >= (std::size_t(1) << 20) ? std::to_string(capBytes >> 20) + " MiB"
                             : capBytes >= 1024                ? std::to_string(capBytes >> 10) + " KiB"
                                                               : std::to_string(capBytes) + " bytes";
    // isAnswerTooLarge matches on CURLE_FILESIZE_EXCEEDED, so this code and that check must change
    // together.
    return PlatformError{"curl", long(CURLE_FILESIZE_EXCEEDED),
                         "The service's answer was larger than " + size + ", so it was not read."};
}

bool isAnswerTooLarge(const Error &error)
{
    // Any other kind of Error held in the variant gives false.
    const auto *platform = std::get_if<PlatformError>(&error);
    return platform && platform->domain == "curl" && platform->code == long(CURLE_FILESIZE_EXCEEDED);
}

PlatformError insecureAddress()
{
    // transportFailure's own case also uses CURLE_UNSUPPORTED_PROTOCOL, so only the words tell
    // these two errors apart.
    return PlatformError{"curl", long(CURLE_UNSUPPORTED_PROTOCOL),
                         "The address is not a secure (https) address, so nothing was sent to it."};
}

PlatformError transportStopped()
{
    // Uses the code libcurl reports for a transfer that its callback ended.
    return PlatformError{"curl", long(CURLE_ABORTED_BY_CALLBACK), "The request was stopped because the program is quitting."};
}

} // namespace scrivo
