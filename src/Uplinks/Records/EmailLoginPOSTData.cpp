/*
 * Reads and writes the login-link body from one member table. captcha_response is nullable, so
 * reading requires the key but allows null, and writing always emits it.
 */
#include "Uplinks/Records/EmailLoginPOSTData.h"

#include "Uplinks/Records/Json.h"

namespace scrivo {

namespace {

constexpr auto emailLoginMembers = std::tuple{
    json::member("email", &EmailLoginPOSTData::email),
    json::nullable("captcha_response", &EmailLoginPOSTData::captchaResponse),
};

} // namespace

EmailLoginPOSTData EmailLoginPOSTData::fromJson(const nlohmann::json &object)
{
    return json::readRecord(object, emailLoginMembers);
}

nlohmann::json EmailLoginPOSTData::toJson() const { return json::writeRecord(*this, emailLoginMembers); }

} // namespace scrivo
