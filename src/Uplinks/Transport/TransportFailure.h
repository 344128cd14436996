#pragma once

#include "Reactive/Error.h"

#include <cstddef>

namespace scrivo {

// A failed transfer as the user reads it: PlatformError{"curl", code, words}.
// The words say what failed ("A secure connection to the service could not be
// made.") rather than repeating the TLS library's or libcurl's own text.
PlatformError transportFailure(long curlCode);

// The failure of an answer that grew past `capBytes`.
PlatformError answerTooLarge(std::size_t capBytes);
// Whether `error` is that of an answer past its cap.
bool isAnswerTooLarge(const Error &error);

// The failure of a request whose URL is not https.
PlatformError insecureAddress();

// The failure of a transfer stopped because the program is quitting.
PlatformError transportStopped();

} // namespace scrivo
