/*
 * Registers a POST route on the fake that takes a PNG data URL inside a JSON body. It answers with
 * a CDN address numbered per upload plus the decoded size, and rejects malformed bodies with 400.
 */
#include "support/ImageRoutes.h"

#include "Uplinks/Transport/ServiceHost.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <string>

namespace scrivo::testing {

void addImageRoutes(FakeService &fake)
{
    // The counter is shared by every call of the route, so uploads are numbered 1, 2, 3 in arrival
    // order.
    auto uploads = std::make_shared<std::atomic<int>>(0);
    fake.on("POST", "/api/v1/image", [uploads](const RecordedRequest &request) {
        const std::string prefix = "data:image/png;base64,";
        // Parsing without exceptions yields a discarded value on bad JSON, which fails the object
        // check and gives 400.
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("image") || !body["image"].is_string())
            return Reply::json(400, R"({"error":"Missing image"})");
        const auto image = body["image"].get<std::string>();
        if (image.rfind(prefix, 0) != 0)
            return Reply::json(400, R"({"error":"Not a PNG data URL"})");
        const auto png = QByteArray::fromBase64(QByteArray::fromStdString(image.substr(prefix.size())));
        const nlohmann::json answer{
            {"url", "https://cdn." + serviceHost() + "/image/upload/" + std::to_string(++*uploads) + ".png"},
            {"bytes", png.size()}};
        return Reply::json(201, answer.dump());
    });
}

} // namespace scrivo::testing
