/*
 * Upload request and response records, each read and written from its single member table through
 * readRecord and writeRecord.
 */
#include "Uplinks/Records/ImagePOSTData.h"

#include "Uplinks/Records/Json.h"

namespace scrivo {

using json::member;

namespace {

constexpr auto imageMembers = std::tuple{member("image", &ImagePOSTData::image)};

// Both are required: a response missing url or bytes, or with a non-integer bytes token, fails to
// decode.
constexpr auto responseMembers = std::tuple{
    member("url", &ImagePOSTResponseData::url),
    member("bytes", &ImagePOSTResponseData::bytes),
};

} // namespace

ImagePOSTData ImagePOSTData::fromJson(const nlohmann::json &value) { return json::readRecord(value, imageMembers); }

nlohmann::json ImagePOSTData::toJson() const { return json::writeRecord(*this, imageMembers); }

ImagePOSTResponseData ImagePOSTResponseData::fromJson(const nlohmann::json &value)
{
    return json::readRecord(value, responseMembers);
}

nlohmann::json ImagePOSTResponseData::toJson() const { return json::writeRecord(*this, responseMembers); }

} // namespace scrivo
