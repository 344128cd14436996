/*
 * Keeps posts in the service's details form in a map and answers the draft routes from it, so
 * later requests see what earlier ones changed. install points the routes at list, create and
 * onPost, which take mutex_ because the fake answers on its own threads. Each change stamps
 * draft_updated_at through clock_, and list sorts on that string, newest first.
 */
#include "support/DemoPublication.h"

#include "support/DraftRoutes.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace scrivo::testing {

namespace {

using nlohmann::json;

const char *const draftsPath = "/api/v1/drafts";
const char *const draftPrefix = "/api/v1/drafts/";

Reply notFound() { return Reply::json(404, R"({"error":"Not found"})"); }

// A mark becomes {"type": mark} in a "marks" array; with no marks the node gets no "marks" member
// at all.
json text(const std::string &value, std::vector<std::string> marks = {})
{
    json node = {{"type", "text"}, {"text", value}};
    for (const auto &mark : marks)
        node["marks"].push_back({{"type", mark}});
    return node;
}

json paragraph(std::vector<json> content) { return {{"type", "paragraph"}, {"content", std::move(content)}}; }

json heading(int level, const std::string &value)
{
    return {{"type", "heading"}, {"attrs", {{"level", level}}}, {"content", {text(value)}}};
}

json bulletList(const std::vector<std::string> &items)
{
    json list = {{"type", "bullet_list"}, {"content", json::array()}};
    for (const auto &item : items)
        list["content"].push_back({{"type", "list_item"}, {"content", {paragraph({text(item)})}}});
    return list;
}

// Dumped to a string because draft_body holds the document as serialized text, as
// sampleDraftDetails stores it.
std::string document(std::vector<json> blocks) { return json{{"type", "doc"}, {"content", std::move(blocks)}}.dump(); }

// Starting from sampleDraftDetails gives every post the full member set, which matters because PUT
// only overwrites members a post already has.
json demoPost(std::int64_t id, const std::string &title, const std::string &subtitle, std::string body,
              const std::string &updatedAt)
{
    json post = sampleDraftDetails(id);
    post["draft_title"] = title;
    post["draft_subtitle"] = subtitle;
    post["draft_body"] = std::move(body);
    post["draft_updated_at"] = updatedAt;
    post["should_send_email"] = true;
    return post;
}

// The members of the details that a list row carries.
json rowOf(const json &post)
{
    // A member missing from the details is sent as null; publication_id is fixed because the
    // details form has no such member.
    json row = json::object();
    for (const char *key : {"id", "uuid", "post_date", "email_sent_at", "is_published", "title", "draft_title",
                            "draft_updated_at", "audience", "slug", "scheduled_at", "should_send_email",
                            "write_comment_permissions", "default_comment_sort"})
        row[key] = post.contains(key) ? post[key] : json(nullptr);
    row["publication_id"] = 7001;
    return row;
}

// Published is checked first, so a published post with a leftover schedule date still counts as
// published.
std::string kindOf(const json &post)
{
    if (post.value("is_published", false))
        return "published";
    if (post.contains("scheduled_at") && !post["scheduled_at"].is_null())
        return "scheduled";
    return "draft";
}

// A name matches only at the start of a segment, and a missing one gives an empty string. For
// "filter=draft&offset=40" and "offset": the first segment fails, start moves to 13, end is
// clamped to 22, and "40" comes back.
std::string queryValue(const std::string &query, const std::string &name)
{
    const std::string key = name + "=";
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        if (query.compare(start, key.size(), key) == 0)
            return query.substr(start + key.size(), end - start - key.size());
        start = end + 1;
    }
    return {};
}

// from_chars leaves number untouched when it fails, so a missing, non-numeric or out-of-range
// value gives the fallback; "12x" gives 12 because parsing stops at the first non-digit.
std::size_t queryNumber(const std::string &query, const std::string &name, std::size_t fallback)
{
    const std::string value = queryValue(query, name);
    std::size_t number = fallback;
    std::from_chars(value.data(), value.data() + value.size(), number);
    return number;
}

// "/api/v1/drafts/12/publish" gives 12 and "/publish".
std::optional<std::pair<std::int64_t, std::string>> target(const std::string &path)
{
    // The rest after draftPrefix must begin with a number: "/api/v1/drafts/new" gives none, which
    // onPost answers with 404.
    const std::string rest = path.substr(std::string(draftPrefix).size());
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), id);
    if (error != std::errc() || end == rest.data())
        return std::nullopt;
    return std::make_pair(id, std::string(end, rest.data() + rest.size()));
}

json parsedBody(const RecordedRequest &request)
{
    // Bad JSON parses to a discarded value; that, an empty body or any non-object becomes an empty
    // object, so later lookups just find nothing.
    auto body = json::parse(request.body, nullptr, false);
    return body.is_object() ? body : json::object();
}

} // namespace

std::string DemoPublication::now()
{
    using namespace std::chrono;
    const auto moment = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(moment);
    const auto millis = duration_cast<milliseconds>(moment.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[96];
    // Fixed-width, zero-padded fields make these strings sort as text in time order, which list's
    // sort relies on.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return buffer;
}

// Three drafts (101 to 103), one post scheduled for 2030 (201) and two published posts (301, 302),
// each with its own update time so list has a clear order.
std::vector<json> DemoPublication::samplePosts()
{
    std::vector<json> posts;
    posts.push_back(demoPost(
        101, "Notes from the spring market", "What the stalls taught me about patience",
        document({paragraph({text("The first stall opens at "), text("six", {"strong"}),
                             text(", long before the coffee is ready.")}),
                  heading(2, "Three things to bring"),
                  bulletList({"A basket that folds", "Small change", "Time to listen"}),
                  paragraph({text("More next week, "), text("weather permitting", {"em"}), text(".")})}),
        "2024-04-12T08:15:00.000Z"));
    posts.push_back(demoPost(102, "Why we write by hand first", "",
                             document({paragraph({text("Paper forgives. The screen remembers everything.")})}),
                             "2024-04-10T17:42:10.500Z"));
    posts.push_back(demoPost(103, "Reader questions, April", "You asked, we answer",
                             document({heading(2, "On subscriptions"),
                                       paragraph({text("Yes, the archive stays open for everyone.")})}),
                             "2024-04-03T09:05:00.000Z"));
    json scheduled = demoPost(201, "The summer issue", "Out in June",
                              document({paragraph({text("Long days, long reads.")})}), "2024-04-08T12:00:00.000Z");
    scheduled["post_date"] = "2030-06-01T07:00:00.000Z";
    scheduled["scheduled_at"] = "2030-06-01T07:00:00.000Z";
    posts.push_back(scheduled);
    for (auto [id, title, date] : {std::tuple<std::int64_t, const char *, const char *>{
                                       301, "Welcome to the letter", "2024-01-15T08:00:00.000Z"},
                                   {302, "A winter walk", "2024-02-20T08:00:00.000Z"}}) {
        json published = demoPost(id, title, "", document({paragraph({text("Thank you for reading.")})}), date);
        published["title"] = title;
        published["is_published"] = true;
        published["post_date"] = date;
        published["slug"] = "post-" + std::to_string(id);
        posts.push_back(published);
    }
    return posts;
}

DemoPublication::DemoPublication(std::vector<json> posts, Clock clock)
    : clock_(clock ? std::move(clock) : Clock(&DemoPublication::now))
{
    for (auto &post : posts) {
        // Each post needs an integer "id"; a repeated id keeps the later post. nextID_ ends one
        // past the largest id and at least 1000, so with samplePosts the first created post gets
        // 1000.
        const std::int64_t id = post["id"].get<std::int64_t>();
        nextID_ = std::max(nextID_, id + 1);
        posts_[id] = std::move(post);
    }
}

void DemoPublication::install(FakeService &fake)
{
    fake.on("GET", draftsPath, [this](const RecordedRequest &request) { return list(request); });
    fake.on("POST", draftsPath, [this](const RecordedRequest &request) { return create(request); });
    // All four methods under the prefix go to onPost, which picks the answer by method and suffix.
    for (const char *method : {"GET", "PUT", "DELETE", "POST"})
        fake.onPrefix(method, draftPrefix, [this](const RecordedRequest &request) { return onPost(request); });
}

std::optional<json> DemoPublication::post(std::int64_t id) const
{
    std::lock_guard lock(mutex_);
    const auto found = posts_.find(id);
    if (found == posts_.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::int64_t> DemoPublication::ids() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> ids;
    for (const auto &[id, post] : posts_)
        ids.push_back(id);
    return ids;
}

Reply DemoPublication::list(const RecordedRequest &request) const
{
    // An empty or missing filter lists posts of every kind; limit defaults to 40 and offset to 0.
    const std::string kind = queryValue(request.query, "filter");
    const std::size_t offset = queryNumber(request.query, "offset", 0);
    const std::size_t limit = queryNumber(request.query, "limit", 40);
    std::vector<json> rows;
    {
        std::lock_guard lock(mutex_);
        for (const auto &[id, post] : posts_)
            if (kind.empty() || kindOf(post) == kind)
                rows.push_back(rowOf(post));
    }
    // Rows gather in ascending id order, and stable_sort keeps it for equal times. With
    // samplePosts, filter=draft gives 101, 102, 103 (April 12, 10, 3); offset=1&limit=1 then gives
    // just 102, and an offset past the end gives [].
    std::stable_sort(rows.begin(), rows.end(), [](const json &a, const json &b) {
        return a["draft_updated_at"].get<std::string>() > b["draft_updated_at"].get<std::string>();
    });
    json page = json::array();
    for (std::size_t i = offset; i < rows.size() && i < offset + limit; ++i)
        page.push_back(rows[i]);
    return Reply::json(200, page.dump());
}

Reply DemoPublication::create(const RecordedRequest &request)
{
    const json sent = parsedBody(request);
    std::lock_guard lock(mutex_);
    const std::int64_t id = nextID_++;
    json post = demoPost(id, "", "", document({}), clock_());
    // Only string values are copied for these members; draft_bylines is taken whatever its type.
    // Anything else sent is ignored.
    for (const char *key : {"draft_title", "draft_subtitle", "draft_body", "audience"})
        if (sent.contains(key) && sent[key].is_string())
            post[key] = sent[key];
    if (sent.contains("draft_bylines"))
        post["draft_bylines"] = sent["draft_bylines"];
    posts_[id] = post;
    return Reply::json(201, post.dump());
}

void DemoPublication::changeElsewhere(std::int64_t id, const std::function<void(nlohmann::json &)> &change)
{
    // change runs while mutex_ is held, so it must not call back into this publication. An unknown
    // id is ignored without calling change.
    std::lock_guard lock(mutex_);
    const auto found = posts_.find(id);
    if (found == posts_.end())
        return;
    change(found->second);
    // Stamped after change, so any draft_updated_at that change sets is replaced.
    found->second["draft_updated_at"] = clock_();
}

Reply DemoPublication::onPost(const RecordedRequest &request)
{
    // A path without a numeric id, or an id not in posts_, answers 404 before any other check.
    const auto found = target(request.path);
    if (!found)
        return notFound();
    const auto &[id, suffix] = *found;
    const json sent = parsedBody(request);
    std::lock_guard lock(mutex_);
    const auto entry = posts_.find(id);
    if (entry == posts_.end())
        return notFound();
    json &post = entry->second;
    if (request.method == "GET" && suffix.empty())
        return Reply::json(200, post.dump());
    if (request.method == "DELETE" && suffix.empty()) {
        posts_.erase(entry);
        return Reply::empty(204);
    }
    if (request.method == "PUT" && suffix.empty()) {
        // Only members the post already has are replaced, and id and uuid are kept, so a PUT
        // cannot move a post or add new members.
        for (const auto &[key, value] : sent.items())
            if (post.contains(key) && key != "id" && key != "uuid")
                post[key] = value;
        post["draft_updated_at"] = clock_();
        return Reply::json(200, post.dump());
    }
    if (request.method != "POST")
        return notFound();
    if (suffix == "/email")
        return Reply::json(200, R"({"count":1})");
    if (suffix == "/reset-uuid") {
        post["uuid"] = "uuid-" + std::to_string(id) + "-" + clock_();
        return Reply::json(200, json{{"uuid", post["uuid"]}}.dump());
    }
    if (suffix == "/publish") {
        const std::string moment = clock_();
        // Copying draft title and subtitle into the published ones and clearing scheduled_at moves
        // the post into the "published" list. email_sent_at is set only when the body has "send":
        // true.
        post["is_published"] = true;
        post["post_date"] = moment;
        post["scheduled_at"] = nullptr;
        post["title"] = post["draft_title"];
        post["subtitle"] = post["draft_subtitle"];
        post["draft_updated_at"] = moment;
        if (sent.value("send", false))
            post["email_sent_at"] = moment;
        return Reply::json(200, post.dump());
    }
    if (suffix == "/schedule") {
        // A missing post_date nulls both members, so an unpublished post goes back to "draft"; a
        // sent date is put in the service's form. should_send_email takes the sent value, else the
        // post's own, else true.
        const json date = sent.contains("post_date") ? serviceMoment(sent["post_date"]) : json(nullptr);
        post["post_date"] = date;
        post["scheduled_at"] = date;
        post["should_send_email"] = sent.value("should_send_email", post.value("should_send_email", true));
        post["draft_updated_at"] = clock_();
        return Reply::json(200, post.dump());
    }
    return notFound();
}

} // namespace scrivo::testing
