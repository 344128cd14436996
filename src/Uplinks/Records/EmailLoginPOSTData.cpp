#include "Uplinks/Records/EmailLoginPOSTData.h"

#include "Uplinks/Records/Json.h"

namespace scrivo {

using namespace json;

EmailLoginPOSTData EmailLoginPOSTData::fromJson(const nlohmann::json &object)
{
    expectObject(object);
    EmailLoginPOSTData data;
    data.email = requiredMember<std::string>(object, "email");
    data.captchaResponse = nullableMember<std::string>(object, "captcha_response");
    return data;
}

nlohmann::json EmailLoginPOSTData::toJson() const
{
    auto object = nlohmann::json::object();
    putMember(object, "email", email);
    putOrNull(object, "captcha_response", captchaResponse);
    return object;
}

} // namespace scrivo
