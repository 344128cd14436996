/*
 * Maps the login answer and its error entries to and from JSON: each record has one table pairing
 * a JSON key with a field, and fromJson and toJson both hand that same table to the shared record
 * reader and writer, so the two directions use one list of keys.
 */
#include "Uplinks/Records/LoginResponse.h"

#include "Uplinks/Records/Json.h"

namespace scrivo {

using json::member;

namespace {

constexpr auto errorMembers = std::tuple{
    member("location", &LoginError::location),
    member("param", &LoginError::param),
    member("value", &LoginError::value),
    member("msg", &LoginError::msg),
};

constexpr auto responseMembers = std::tuple{
    member("errors", &LoginResponse::errors),
    member("isAuthor", &LoginResponse::isAuthor),
};

} // namespace

LoginError LoginError::fromJson(const nlohmann::json &object) { return json::readRecord(object, errorMembers); }

nlohmann::json LoginError::toJson() const { return json::writeRecord(*this, errorMembers); }

LoginResponse LoginResponse::fromJson(const nlohmann::json &object) { return json::readRecord(object, responseMembers); }

nlohmann::json LoginResponse::toJson() const { return json::writeRecord(*this, responseMembers); }

} // namespace scrivo
