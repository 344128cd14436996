#include "Uplinks/ImageUpload.h"

#include "Uplinks/Records/Json.h"
#include "Uplinks/Records/ImagePOSTData.h"
#include "Uplinks/Transport/ServiceCall.h"

namespace scrivo {

rx::Single<std::string> uploadImage(std::string plumewaySid, std::string dataURL)
{
    return serviceCall<std::string>(
        [sid = std::move(plumewaySid), dataURL = std::move(dataURL)] {
            return ServiceRequest::service("/api/v1/image")
                .method("POST")
                .sessionCookie(sid)
                .header("Content-Type", "application/json")
                .body(json::encodeJson(ImagePOSTData{dataURL}.toJson()));
        },
        CallRules{" Could not upload image", FailureGroup::Wrapped, FailureGroup::Wrapped, FailureGroup::Unchanged,
                  true},
        [](const std::string &body) { return json::decodeJson<ImagePOSTResponseData>(body).url; });
}

} // namespace scrivo
