/*
 * Answers the draft routes with canned details rebuilt from the id in the path on every request,
 * so nothing persists: a PUT does not change a later GET and a DELETE removes nothing. draftTarget
 * splits the path, draftRoute and the POST route pick the requests that fit, and onDraft shapes
 * the reply. serviceMoment, also used by DemoPublication, puts sent dates into the service's form.
 */
#include "support/DraftRoutes.h"

#include <QDateTime>

#include <optional>

namespace scrivo::testing {

namespace {

const char *const draftsPath = "/api/v1/drafts";
const char *const sampleUpdatedAt = "2024-04-02T10:20:30.123Z";
const char *const draftPrefix = "/api/v1/drafts/";

// "/api/v1/drafts/12/publish" gives 12 and "/publish"; none for a path that
// does not start with a decimal id.
struct DraftTarget {
    std::int64_t id;
    std::string suffix;
};

std::optional<DraftTarget> draftTarget(const std::string &path)
{
    const std::string rest = path.substr(std::string(draftPrefix).size());
    std::size_t digits = 0;
    // At most 18 digits are read, so stoll never overflows an int64; further digits fall into the
    // suffix. For the 20-digit id "12345678901234567890" the id is its first 18 digits and the
    // suffix "90" matches no route, giving 404. No sign is accepted.
    while (digits < rest.size() && digits < 18 && rest[digits] >= '0' && rest[digits] <= '9')
        ++digits;
    if (digits == 0)
        return std::nullopt;
    return DraftTarget{std::stoll(rest.substr(0, digits)), rest.substr(digits)};
}

nlohmann::json parsedBody(const RecordedRequest &request)
{
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    return body.is_object() ? body : nlohmann::json::object();
}

Reply draftReply(int status, const nlohmann::json &draft)
{
    return Reply::json(status, draft.dump());
}

// The suffix must equal the route's exactly: a GET on "/api/v1/drafts/12/" has suffix "/" and
// answers 404.
Reply onDraft(const RecordedRequest &request, const std::string &suffix, const DraftTarget &target)
{
    if (target.suffix != suffix)
        return Reply::json(404, R"({"error":"Not found"})");
    auto draft = sampleDraftDetails(target.id);
    const auto sent = parsedBody(request);
    if (request.method == "PUT") {
        // PUT keeps only members the details already have, id and uuid included; other sent
        // members are dropped.
        for (const auto &[key, value] : sent.items())
            if (draft.contains(key))
                draft[key] = value;
    } else if (suffix == "/email") {
        return Reply::json(200, R"({"count":1})");
    } else if (suffix == "/reset-uuid") {
        return Reply::json(200, nlohmann::json{{"uuid", "new-uuid-" + std::to_string(target.id)}}.dump());
    } else if (suffix == "/publish") {
        // should_send_email follows the sent "send", false when absent; the post date is a fixed
        // moment.
        draft["is_published"] = true;
        draft["post_date"] = "2024-05-01T09:00:00.000Z";
        draft["should_send_email"] = sent.value("send", false);
    } else if (suffix == "/schedule") {
        // A missing post_date makes both members null; should_send_email defaults to false here.
        draft["post_date"] = sent.contains("post_date") ? serviceMoment(sent["post_date"]) : nlohmann::json(nullptr);
        draft["scheduled_at"] = draft["post_date"];
        draft["should_send_email"] = sent.value("should_send_email", false);
    }
    // GET, PUT, publish and schedule all answer the resulting details with 200.
    return draftReply(200, draft);
}

FakeService::Responder draftRoute(std::string suffix)
{
    return [suffix = std::move(suffix)](const RecordedRequest &request) {
        const auto target = draftTarget(request.path);
        if (!target)
            return Reply::json(404, R"({"error":"Not found"})");
        return onDraft(request, suffix, *target);
    };
}

} // namespace

nlohmann::json sampleDraftRow(std::int64_t id)
{
    return {{"id", id},
            {"uuid", "uuid-" + std::to_string(id)},
            {"publication_id", 7001},
            {"post_date", nullptr},
            {"email_sent_at", nullptr},
            {"is_published", false},
            {"title", nullptr},
            {"draft_title", "Draft " + std::to_string(id)},
            // As the post's details say (sampleDraftDetails): the list and
            // the details of one post agree, as the service's do.
            {"draft_updated_at", sampleUpdatedAt},
            {"audience", "everyone"},
            {"slug", nullptr},
            {"scheduled_at", nullptr},
            {"should_send_email", nullptr},
            {"write_comment_permissions", "everyone"},
            {"default_comment_sort", nullptr},
            {"podcast_url", nullptr}};
}

nlohmann::json sampleDraftDetails(std::int64_t id)
{
    const nlohmann::json body = {
        {"type", "doc"},
        {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", "Hello"}}}}}}}};
    return {{"id", id},
            {"uuid", "uuid-" + std::to_string(id)},
            {"type", "newsletter"},
            {"slug", nullptr},
            {"post_date", nullptr},
            {"title", nullptr},
            {"subtitle", nullptr},
            {"email_sent_at", nullptr},
            {"scheduled_at", nullptr},
            {"social_title", nullptr},
            {"description", nullptr},
            {"cover_image", nullptr},
            {"is_published", false},
            {"audience", "everyone"},
            {"draft_title", "Draft " + std::to_string(id)},
            {"draft_subtitle", ""},
            {"draft_author_id", 42},
            {"draft_body", body.dump()},
            {"draft_updated_at", sampleUpdatedAt},
            {"write_comment_permissions", "everyone"},
            {"default_comment_sort", nullptr},
            {"should_send_email", true},
            {"draft_bylines", nlohmann::json::array()}};
}

void addDraftRoutes(FakeService &fake)
{
    // The list reply is built once when the route is added, so every list request gets the same
    // three rows whatever its query.
    fake.on("GET", draftsPath,
            Reply::json(200, nlohmann::json::array({sampleDraftRow(11), sampleDraftRow(12), sampleDraftRow(13)}).dump()));
    fake.on("POST", draftsPath, [](const RecordedRequest &request) {
        // Every create answers id 500, and the four members are copied whatever their JSON type.
        auto draft = sampleDraftDetails(500);
        const auto sent = parsedBody(request);
        for (const char *key : {"draft_title", "draft_subtitle", "draft_body", "audience"})
            if (sent.contains(key))
                draft[key] = sent[key];
        return draftReply(201, draft);
    });
    fake.onPrefix("GET", draftPrefix, draftRoute(""));
    fake.onPrefix("PUT", draftPrefix, draftRoute(""));
    fake.onPrefix("DELETE", draftPrefix, [](const RecordedRequest &request) {
        // Any numeric id answers 204, whatever follows it in the path.
        return draftTarget(request.path) ? Reply::empty(204) : Reply::json(404, R"({"error":"Not found"})");
    });
    fake.onPrefix("POST", draftPrefix, [](const RecordedRequest &request) {
        const auto target = draftTarget(request.path);
        // Only the four known suffixes reach onDraft; anything else, or a path with no id, is 404.
        const bool known = target && (target->suffix == "/email" || target->suffix == "/reset-uuid"
                                      || target->suffix == "/publish" || target->suffix == "/schedule");
        if (!known)
            return Reply::json(404, R"({"error":"Not found"})");
        return onDraft(request, target->suffix, *target);
    });
}

nlohmann::json serviceMoment(const nlohmann::json &sent)
{
    // Values that are not strings, such as null, come back unchanged, as do strings Qt cannot
    // read.
    if (!sent.is_string())
        return sent;
    const QDateTime moment = QDateTime::fromString(QString::fromStdString(sent.get<std::string>()), Qt::ISODateWithMs);
    if (!moment.isValid())
        return sent;
    // "2024-05-01T11:00:00+02:00" becomes "2024-05-01T09:00:00.000Z". A string with no offset is
    // read as local time, so toUTC shifts it by the machine's offset.
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")).toStdString();
}

} // namespace scrivo::testing
