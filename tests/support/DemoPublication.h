#pragma once

#include "support/FakeService.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace scrivo::testing {

// A publication that remembers what is done to it, for the whole road by
// hand (scripts/run --local-service) and end to end: posts that are created,
// saved, published, scheduled, unscheduled and deleted show so in its lists
// and details. Each post is kept in the service's details form.
//
// Which list a post is in: "published" when it is published, "scheduled"
// when it has a schedule date and is not published, "draft" otherwise. Lists
// come newest change first, at most `limit` rows from `offset`.
class DemoPublication {
public:
    // The time written into changed posts, as the service writes dates.
    using Clock = std::function<std::string()>;

    // A few drafts, a scheduled post and published posts with Markdown-rich bodies.
    static std::vector<nlohmann::json> samplePosts();

    explicit DemoPublication(std::vector<nlohmann::json> posts = samplePosts(), Clock clock = nullptr);

    // Adds the draft routes to `fake` (they answer from this publication,
    // which must outlive the routes' use).
    void install(FakeService &fake);

    std::optional<nlohmann::json> post(std::int64_t id) const;
    // Another program saves post `id`: `change` edits its details, and it
    // gets a new time of last update.
    void changeElsewhere(std::int64_t id, const std::function<void(nlohmann::json &)> &change);
    std::vector<std::int64_t> ids() const;

    // The current time as "2024-04-02T10:20:30.123Z".
    static std::string now();

    // What its routes answer to a request for one post ("/api/v1/drafts/<id>…"),
    // for a test that puts a failing answer before some of them.
    Reply onPost(const RecordedRequest &request);
    // What its routes answer to a create, for a test that holds that answer.
    Reply create(const RecordedRequest &request);
    // What its routes answer to a request for the drafts list.
    Reply list(const RecordedRequest &request) const;

private:
    mutable std::mutex mutex_;
    std::map<std::int64_t, nlohmann::json> posts_;
    std::int64_t nextID_ = 1000;
    Clock clock_;
};

} // namespace scrivo::testing
