#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace scrivo {

// One complaint of the service about a login request. All four members are
// required: an entry without one of them makes the whole answer unreadable.
struct LoginError {
    std::string location;
    std::string param;
    std::string value;
    std::string msg;

    static LoginError fromJson(const nlohmann::json &value);
    nlohmann::json toJson() const;

    bool operator==(const LoginError &) const = default;
};

// The JSON answer of the password login and of the login e-mail request. Its
// `value`s may echo what the user typed, so it is never printed.
struct LoginResponse {
    std::optional<std::vector<LoginError>> errors;
    std::optional<bool> isAuthor;

    static LoginResponse fromJson(const nlohmann::json &value);
    nlohmann::json toJson() const;

    bool operator==(const LoginResponse &) const = default;
};

} // namespace scrivo
