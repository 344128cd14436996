#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace scrivo {

// The body that asks the service to e-mail a login link. "captcha_response"
// is always written, as null when there is none (the program never has one).
struct EmailLoginPOSTData {
    std::string email;
    std::optional<std::string> captchaResponse;

    static EmailLoginPOSTData fromJson(const nlohmann::json &value);
    nlohmann::json toJson() const;

    bool operator==(const EmailLoginPOSTData &) const = default;
};

} // namespace scrivo
