#pragma once

#include "Reactive/Single.h"

#include <string>

namespace scrivo {

// Posts a PNG data URL (see pngDataURL) to the service with the session cookie
// and delivers the published image's URL as the service wrote it. A cold
// stream: the request is built and handed to the transport on the subscribing
// thread, the answer arrives on the transport's thread. Every failure is a
// ScrivoError: "<status> Could not upload image" for a rejected request, the
// library's description for a transport failure or an undecodable answer
// (which is also printed on standard output).
rx::Single<std::string> uploadImage(std::string plumewaySid, std::string dataURL);

} // namespace scrivo
