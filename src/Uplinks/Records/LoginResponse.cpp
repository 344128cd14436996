#include "Uplinks/Records/LoginResponse.h"

#include "Uplinks/Records/Json.h"

namespace scrivo {

using namespace json;

LoginError LoginError::fromJson(const nlohmann::json &object)
{
    expectObject(object);
    LoginError error;
    error.location = requiredMember<std::string>(object, "location");
    error.param = requiredMember<std::string>(object, "param");
    error.value = requiredMember<std::string>(object, "value");
    error.msg = requiredMember<std::string>(object, "msg");
    return error;
}

nlohmann::json LoginError::toJson() const
{
    auto object = nlohmann::json::object();
    putMember(object, "location", location);
    putMember(object, "param", param);
    putMember(object, "value", value);
    putMember(object, "msg", msg);
    return object;
}

LoginResponse LoginResponse::fromJson(const nlohmann::json &object)
{
    expectObject(object);
    LoginResponse response;
    response.errors = optionalMember<std::vector<LoginError>>(object, "errors");
    response.isAuthor = optionalMember<bool>(object, "isAuthor");
    return response;
}

nlohmann::json LoginResponse::toJson() const
{
    auto object = nlohmann::json::object();
    putIfPresent(object, "errors", errors);
    putIfPresent(object, "isAuthor", isAuthor);
    return object;
}

} // namespace scrivo
