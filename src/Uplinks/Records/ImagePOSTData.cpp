#include "Uplinks/Records/ImagePOSTData.h"

#include "Uplinks/Records/Json.h"

namespace scrivo {

using namespace json;

ImagePOSTData ImagePOSTData::fromJson(const nlohmann::json &value)
{
    expectObject(value);
    return ImagePOSTData{requiredMember<std::string>(value, "image")};
}

nlohmann::json ImagePOSTData::toJson() const
{
    auto object = nlohmann::json::object();
    putMember(object, "image", image);
    return object;
}

ImagePOSTResponseData ImagePOSTResponseData::fromJson(const nlohmann::json &value)
{
    expectObject(value);
    return ImagePOSTResponseData{requiredMember<std::string>(value, "url"),
                                 requiredMember<std::int64_t>(value, "bytes")};
}

nlohmann::json ImagePOSTResponseData::toJson() const
{
    auto object = nlohmann::json::object();
    putMember(object, "url", url);
    putMember(object, "bytes", bytes);
    return object;
}

} // namespace scrivo
