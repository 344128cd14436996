#include "Uplinks/ImageUpload.h"

#include "Uplinks/Records/Json.h"
#include "Uplinks/Records/ImagePOSTData.h"
#include "Uplinks/PngDataUrl.h"
#include "Uplinks/Transport/ServiceCall.h"

namespace scrivo {

namespace {
const char *const notConvertedImage =
    "Could not upload image: it could not be converted to PNG. It may be empty or too large.";
} // namespace

rx::Single<std::string> uploadImage(std::string plumewaySid, std::string dataURL)
{
    return serviceCall<std::string>(
        [sid = std::move(plumewaySid), dataURL = std::move(dataURL)]() -> ServiceRequest {
            auto request = ServiceRequest::service("/api/v1/image");
            // A picture that could not be made into a PNG leaves the prefix
            // alone: nothing worth sending, and the author must hear of it.
            if (dataURL == pngDataURLPrefix)
                return request.fail(ScrivoError{notConvertedImage});
            return request.method("POST")
                .sessionCookie(sid)
                .header("Content-Type", "application/json")
                .body(json::encodeJson(ImagePOSTData{dataURL}.toJson()));
        },
        CallRules{" Could not upload image", FailureGroup::Wrapped, FailureGroup::Wrapped, FailureGroup::Unchanged,
                  true},
        [](const std::string &body) { return json::decodeJson<ImagePOSTResponseData>(body).url; });
}

} // namespace scrivo
