#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace scrivo {

// The body of an image upload: the picked image as a PNG data URL.
struct ImagePOSTData {
    std::string image;

    static ImagePOSTData fromJson(const nlohmann::json &value);
    nlohmann::json toJson() const;
};

// The service's answer to an upload: where the image now lives, and its size
// (required, though nothing reads it).
struct ImagePOSTResponseData {
    std::string url;
    std::int64_t bytes = 0;

    static ImagePOSTResponseData fromJson(const nlohmann::json &value);
    nlohmann::json toJson() const;
};

} // namespace scrivo
