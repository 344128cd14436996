#pragma once

// Strict reading and writing of the service's JSON records.
//
// Reading: a required member that is missing, null or of the wrong JSON type
// fails the whole record; an optional member that is absent or null is absent;
// members a record does not name are ignored. Integers are integer tokens only:
// 1.5, 1.0, "1" and true are not integers. A list decodes all or nothing.
//
// Writing: optional fields are left out when absent, except the ones a record
// writes as an explicit null. Text that is not valid UTF-8 fails the encoding.
//
// Records plug in with `static T fromJson(const nlohmann::json &)` (throwing
// DecodingError) and `nlohmann::json toJson() const`. Each record names its
// members once, in a table of `member(key, &Record::field)` entries, and both
// directions are read off that table (readRecord, writeRecord).

#include "Reactive/Error.h"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

namespace scrivo::json {

// An answer that is not JSON or does not have the shape of its record. `path`
// names the member that failed ("user.stripe_subscription_id", "[3].id").
class DecodingError : public std::runtime_error {
public:
    DecodingError(std::string reason, std::string path = {})
        : std::runtime_error(describe(reason, path)), reason_(std::move(reason)), path_(std::move(path))
    {
    }

    const std::string &reason() const { return reason_; }
    const std::string &path() const { return path_; }

    // The same failure one level further out: `outer` is a member name or "[i]".
    DecodingError within(std::string_view outer) const
    {
        std::string joined(outer);
        if (!path_.empty() && path_.front() != '[')
            joined += '.';
        joined += path_;
        return DecodingError(reason_, std::move(joined));
    }

private:
    static std::string describe(const std::string &reason, const std::string &path)
    {
        std::string text = "The data couldn't be read because it isn't in the correct format: " + reason;
        if (!path.empty())
            text += " (at " + path + ")";
        return text + ".";
    }

    std::string reason_;
    std::string path_;
};

// A record that cannot be written as JSON (text that is not valid UTF-8).
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Failures as the values that travel on a stream's error channel.
inline PlatformError decodingFailure(const std::exception &error) { return PlatformError{"json.decode", 0, error.what()}; }
inline PlatformError encodingFailure(const std::exception &error) { return PlatformError{"json.encode", 0, error.what()}; }

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class U>
struct IsVector<std::vector<U>> : std::true_type {};

template <class T>
constexpr bool isRecord = requires(const nlohmann::json &j) {
    { T::fromJson(j) } -> std::same_as<T>;
};

inline const char *typeName(const nlohmann::json &value)
{
    if (value.is_number_float())
        return "number with a fraction";
    return value.type_name();
}

} // namespace detail

// Reads a whole JSON value as T (string, int64, bool, a record or a list).
template <class T>
T decode(const nlohmann::json &value)
{
    if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string())
            throw DecodingError(std::string("expected a string, found ") + detail::typeName(value));
        return value.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean())
            throw DecodingError(std::string("expected a Boolean, found ") + detail::typeName(value));
        return value.get<bool>();
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        if (value.is_number_unsigned()) {
            const auto raw = value.get<std::uint64_t>();
            if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                throw DecodingError("integer out of range");
            return static_cast<std::int64_t>(raw);
        }
        if (!value.is_number_integer())
            throw DecodingError(std::string("expected an integer, found ") + detail::typeName(value));
        return value.get<std::int64_t>();
    } else if constexpr (detail::IsVector<T>::value) {
        if (!value.is_array())
            throw DecodingError(std::string("expected an array, found ") + detail::typeName(value));
        T list;
        list.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            try {
                list.push_back(decode<typename T::value_type>(value[i]));
            } catch (const DecodingError &error) {
                throw error.within("[" + std::to_string(i) + "]");
            }
        }
        return list;
    } else {
        static_assert(detail::isRecord<T>, "decode needs a string, int64, bool, vector or record type");
        return T::fromJson(value);
    }
}

// Fails unless `value` is a JSON object; every record's fromJson starts here.
inline void expectObject(const nlohmann::json &value)
{
    if (!value.is_object())
        throw DecodingError(std::string("expected an object, found ") + detail::typeName(value));
}

// A member that must be present and not null.
template <class T>
T requiredMember(const nlohmann::json &object, const std::string &key)
{
    const auto found = object.find(key);
    if (found == object.end())
        throw DecodingError("required member is missing", key);
    if (found->is_null())
        throw DecodingError("required member is null", key);
    try {
        return decode<T>(*found);
    } catch (const DecodingError &error) {
        throw error.within(key);
    }
}

// A member that may be absent or null; either gives none.
template <class T>
std::optional<T> optionalMember(const nlohmann::json &object, const std::string &key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    try {
        return decode<T>(*found);
    } catch (const DecodingError &error) {
        throw error.within(key);
    }
}

// A member that must be present but may be null (null gives none).
template <class T>
std::optional<T> nullableMember(const nlohmann::json &object, const std::string &key)
{
    if (!object.contains(key))
        throw DecodingError("required member is missing", key);
    return optionalMember<T>(object, key);
}

// Writes one value (string, int64, bool, a record or a list) as JSON.
template <class T>
nlohmann::json encode(const T &value)
{
    if constexpr (detail::IsVector<T>::value) {
        auto array = nlohmann::json::array();
        for (const auto &element : value)
            array.push_back(encode(element));
        return array;
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                         std::is_same_v<T, std::int64_t>) {
        return nlohmann::json(value);
    } else {
        return value.toJson();
    }
}

template <class T>
void putMember(nlohmann::json &object, const std::string &key, const T &value)
{
    object[key] = encode(value);
}

// Leaves the member out when the value is absent.
template <class T>
void putIfPresent(nlohmann::json &object, const std::string &key, const std::optional<T> &value)
{
    if (value)
        object[key] = encode(*value);
}

// Always writes the member: the value, or null when absent.
template <class T>
void putOrNull(nlohmann::json &object, const std::string &key, const std::optional<T> &value)
{
    object[key] = value ? encode(*value) : nlohmann::json(nullptr);
}

// How a member of a record travels.
enum class Presence {
    required, // must be present and not null; always written
    optional, // absent or null reads as none; written only when present
    nullable, // must be present, null reads as none; always written, null when none
};

template <class Record, class T>
struct Member {
    const char *key;
    T Record::*field;
    Presence presence;
};

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class U>
struct IsOptional<std::optional<U>> : std::true_type {};
} // namespace detail

// One entry of a record's member table. A field of optional type is optional
// unless `nullable` is asked for; any other field is required.
template <class Record, class T>
constexpr Member<Record, T> member(const char *key, T Record::*field)
{
    return {key, field, detail::IsOptional<T>::value ? Presence::optional : Presence::required};
}

template <class Record, class T>
constexpr Member<Record, std::optional<T>> nullable(const char *key, std::optional<T> Record::*field)
{
    return {key, field, Presence::nullable};
}

namespace detail {

template <class Record, class T>
void readMember(const nlohmann::json &object, Record &record, const Member<Record, T> &entry)
{
    if constexpr (IsOptional<T>::value) {
        using Value = typename T::value_type;
        record.*entry.field = entry.presence == Presence::nullable ? nullableMember<Value>(object, entry.key)
                                                                   : optionalMember<Value>(object, entry.key);
    } else {
        record.*entry.field = requiredMember<T>(object, entry.key);
    }
}

template <class Record, class T>
void writeMember(nlohmann::json &object, const Record &record, const Member<Record, T> &entry)
{
    if constexpr (IsOptional<T>::value) {
        if (entry.presence == Presence::nullable)
            putOrNull(object, entry.key, record.*entry.field);
        else
            putIfPresent(object, entry.key, record.*entry.field);
    } else {
        putMember(object, entry.key, record.*entry.field);
    }
}

} // namespace detail

// Reads a record member by member, in the table's order (the first member that
// fails is the one reported).
template <class Record, class... T>
Record readRecord(const nlohmann::json &value, const std::tuple<Member<Record, T>...> &members)
{
    expectObject(value);
    Record record;
    std::apply([&](const auto &...entry) { (detail::readMember(value, record, entry), ...); }, members);
    return record;
}

template <class Record, class... T>
nlohmann::json writeRecord(const Record &record, const std::tuple<Member<Record, T>...> &members)
{
    auto object = nlohmann::json::object();
    std::apply([&](const auto &...entry) { (detail::writeMember(object, record, entry), ...); }, members);
    return object;
}

// Parses `body` and reads it as T; throws DecodingError for text that is not
// JSON and for JSON of the wrong shape.
template <class T>
T decodeJson(const std::string &body)
{
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception &error) {
        throw DecodingError(std::string("not valid JSON: ") + error.what());
    }
    return decode<T>(parsed);
}

// Compact JSON text, UTF-8 left as it is; throws EncodingError for text that
// is not valid UTF-8.
inline std::string encodeJson(const nlohmann::json &value)
{
    try {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception &error) {
        throw EncodingError(std::string("The data couldn't be written because it isn't valid UTF-8: ") +
                            error.what());
    }
}

// The same as values, for code that reports failures on a stream.
template <class T>
std::variant<T, PlatformError> tryDecodeJson(const std::string &body)
{
    try {
        return decodeJson<T>(body);
    } catch (const std::exception &error) {
        return decodingFailure(error);
    }
}

template <class T>
std::variant<std::string, PlatformError> tryEncodeJson(const T &record)
{
    try {
        return encodeJson(encode(record));
    } catch (const std::exception &error) {
        return encodingFailure(error);
    }
}

} // namespace scrivo::json
