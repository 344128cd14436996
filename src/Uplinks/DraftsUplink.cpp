/*
 * Turns the service's draft endpoints into single-value reactive calls. Each public method gives
 * serviceCall three things: a request builder, CallRules that name the failure text and how
 * failures are grouped, and a JSON decoder when the answer has a body. Each builder captures the
 * session and any record by value, so the request is put together only when the builder runs,
 * using the session's domain and sid cookie. For loading, publishing and scheduling, forPost
 * checks the answer's id against the id that was asked for before the details reach the caller.
 */
#include "Uplinks/DraftsUplink.h"

#include "Reactive/ProcessScheduler.h"
#include "Uplinks/Records/Json.h"
#include "Uplinks/Transport/ServiceCall.h"

namespace scrivo {

namespace {

// This is sent as the Content-Type of the requests below, and as the Accept header when listing
// drafts.
const char *const applicationJson = "application/json";

// Puts the id and an optional suffix together into one path. For example, id 42 with "/email"
// gives "/api/v1/drafts/42/email", and the default empty suffix gives "/api/v1/drafts/42".
std::string draftPath(std::int64_t id, const char *suffix = "")
{
    return "/api/v1/drafts/" + std::to_string(id) + suffix;
}

// Builds a decoder that turns the answer body into T through json::decodeJson. If decoding fails,
// that failure comes from decodeJson.
template <class T>
Decoder<T> jsonDecoder()
{
    return [](const std::string &body) { return json::decodeJson<T>(body); };
}

// The failure groups: the loading and saving operations pass library errors on
// as they are, the others wrap them into ScrivoError.
CallRules passingRules(std::string text)
{
    // All three failure groups are Unchanged, and the largeAnswer flag keeps its default.
    return CallRules{std::move(text), FailureGroup::Unchanged, FailureGroup::Unchanged, FailureGroup::Unchanged};
}

// For the answers that carry a post's whole document.
CallRules documentRules(std::string text)
{
    CallRules rules = passingRules(std::move(text));
    // Setting this is the only difference from passingRules. Load, save and create use it because
    // their answers carry the full document.
    rules.largeAnswer = true;
    return rules;
}

// The first two groups are Wrapped and the third is Unchanged, unlike passingRules. The fifth
// member is set positionally to true.
CallRules publishingRules(std::string text)
{
    return CallRules{std::move(text), FailureGroup::Wrapped, FailureGroup::Wrapped, FailureGroup::Unchanged, true};
}

// Save and create send their own Content-Length, counted in octets.
template <class Record>
RequestBuilder sendingRecord(PublicationSession session, std::string method, std::string path, Record record)
{
    // Everything is captured by value, so the closure can outlive the caller's arguments. The
    // record is encoded each time the builder runs.
    return [session = std::move(session), method = std::move(method), path = std::move(path),
            record = std::move(record)] {
        // The body is encoded once and used for both the length and the payload. body.size()
        // counts bytes, so non-ASCII text in the record is measured correctly.
        const auto body = json::encodeJson(record.toJson());
        return ServiceRequest::publication(session.domain, path)
            .method(method)
            .sessionCookie(session.plumewaySid)
            .header("Content-Type", applicationJson)
            .header("Content-Length", std::to_string(body.size()))
            .body(body);
    };
}

// Like sendingRecord but always POST, and it sends no Content-Length of its own.
template <class Record>
RequestBuilder postingRecord(PublicationSession session, std::string path, Record record)
{
    return [session = std::move(session), path = std::move(path), record = std::move(record)] {
        return ServiceRequest::publication(session.domain, path)
            .method("POST")
            .sessionCookie(session.plumewaySid)
            .header("Content-Type", applicationJson)
            .body(json::encodeJson(record.toJson()));
    };
}

// An answer about post `id` must be that post: a service (or a proxy before
// it) that answers with another one would have this program show that post's
// text as this one's, or write over it.
rx::Single<PlumewayDraftDetails> forPost(rx::Single<PlumewayDraftDetails> answer, std::int64_t id)
{
    // A mismatch turns a successful answer into a failure. The original answer is still decoded
    // first, so decoding errors come through unchanged.
    return answer.flatMap([id](PlumewayDraftDetails details) {
        if (details.id != id)
            return rx::Single<PlumewayDraftDetails>::failure(ScrivoError{DraftsUplink::anotherPostMessage(details.id)});
        return rx::Single<PlumewayDraftDetails>::just(std::move(details));
    });
}

} // namespace

// Gives the text for a mismatched answer. For example, an answer with id 17 gives "The service
// answered with another post (17)".
std::string DraftsUplink::anotherPostMessage(std::int64_t answeredID)
{
    return "The service answered with another post (" + std::to_string(answeredID) + ")";
}

nlohmann::json DraftsUplink::TestEmailPOSTData::toJson() const
{
    // The object starts empty, so with no email set the request body is "{}".
    auto object = nlohmann::json::object();
    json::putIfPresent(object, "email", email);
    return object;
}

DraftsUplink::TestEmailResponse DraftsUplink::TestEmailResponse::fromJson(const nlohmann::json &value)
{
    // A body that is not an object is rejected before any member is read. A missing "count"
    // becomes an empty optional rather than an error.
    json::expectObject(value);
    return TestEmailResponse{json::optionalMember<std::int64_t>(value, "count")};
}

DraftsUplink::ResetUUIDResponse DraftsUplink::ResetUUIDResponse::fromJson(const nlohmann::json &value)
{
    json::expectObject(value);
    // The same as TestEmailResponse: "uuid" may be absent, but the body must be an object.
    return ResetUUIDResponse{json::optionalMember<std::string>(value, "uuid")};
}

rx::SchedulerPtr DraftsUplink::backgroundScheduler()
{
    // As a function-local static, this is built once, on the first call, with thread-safe
    // initialisation, and every later call shares the same scheduler.
    static const rx::SchedulerPtr scheduler = rx::makeProcessScheduler("drafts");
    return scheduler;
}

std::string DraftsUplink::listPath(const DraftFilters &filters)
{
    // The query always starts "?&". For example, a type with raw value "post" gives
    // "/api/v1/drafts?&filter=post&offset=0&limit=40", and an empty raw value leaves the filter
    // out.
    std::string path = "/api/v1/drafts?&";
    if (const auto type = rawValue(filters.type); !type.empty())
        path.append("filter=").append(type).append("&");
    // Only the first page is ever asked for: offset 0, at most 40 drafts.
    return path + "offset=0&limit=40";
}

rx::Single<std::vector<PlumewayDraft>> DraftsUplink::getDrafts(PublicationSession session, DraftFilters filters)
{
    return serviceCall<std::vector<PlumewayDraft>>(
        [session = std::move(session), path = listPath(filters)] {
            return ServiceRequest::publication(session.domain, path)
                .method("GET")
                .sessionCookie(session.plumewaySid)
                .header("Accept", applicationJson)
                .header("Content-Type", applicationJson);
        },
        passingRules(" Could not load drafts"), jsonDecoder<std::vector<PlumewayDraft>>());
}

rx::Single<PlumewayDraftDetails> DraftsUplink::getDraftDetails(PublicationSession session, std::int64_t id)
{
    // The answer must be for the requested id, so its text is never shown as this draft's text.
    return forPost(serviceCall<PlumewayDraftDetails>(
                       [session = std::move(session), id] {
                           return ServiceRequest::publication(session.domain, draftPath(id))
                               .method("GET")
                               .sessionCookie(session.plumewaySid);
                       },
                       documentRules(" Could not load draft details"), jsonDecoder<PlumewayDraftDetails>()),
                   id);
}

rx::Single<PlumewayDraftDetails> DraftsUplink::saveDraft(PublicationSession session, std::int64_t id,
                                                         DraftPUTData data)
{
    // The session and data are moved into the builder, so the caller's copies are left empty.
    return serviceCall<PlumewayDraftDetails>(sendingRecord(std::move(session), "PUT", draftPath(id), std::move(data)),
                                             documentRules(" Could not save draft"),
                                             jsonDecoder<PlumewayDraftDetails>());
}

rx::Single<PlumewayDraftDetails> DraftsUplink::createDraft(PublicationSession session, DraftPOSTData data)
{
    return serviceCall<PlumewayDraftDetails>(
        sendingRecord(std::move(session), "POST", "/api/v1/drafts", std::move(data)),
        documentRules(" Could not create draft"), jsonDecoder<PlumewayDraftDetails>());
}

rx::Single<rx::Unit> DraftsUplink::deleteDraft(PublicationSession session, std::int64_t id)
{
    // No decoder is given, so the call yields Unit and any answer body is ignored.
    return serviceCall(
        [session = std::move(session), id] {
            return ServiceRequest::publication(session.domain, draftPath(id))
                .method("DELETE")
                .sessionCookie(session.plumewaySid);
        },
        CallRules{" Could not delete draft", FailureGroup::Wrapped});
}

rx::Single<DraftsUplink::TestEmailResponse> DraftsUplink::sendTestEmail(PublicationSession session, std::int64_t id,
                                                                        std::optional<std::string> email)
{
    // All three failure groups are Wrapped here, unlike publishing, which leaves the third
    // Unchanged.
    return serviceCall<TestEmailResponse>(
        postingRecord(std::move(session), draftPath(id, "/email"), TestEmailPOSTData{std::move(email)}),
        CallRules{" Could not send test email", FailureGroup::Wrapped, FailureGroup::Wrapped, FailureGroup::Wrapped},
        jsonDecoder<TestEmailResponse>());
}

rx::Single<DraftsUplink::ResetUUIDResponse> DraftsUplink::resetUUID(PublicationSession session, std::int64_t id)
{
    return serviceCall<ResetUUIDResponse>(
        [session = std::move(session), id] {
            // This POST has a Content-Type but no body.
            return ServiceRequest::publication(session.domain, draftPath(id, "/reset-uuid"))
                .method("POST")
                .sessionCookie(session.plumewaySid)
                .header("Content-Type", applicationJson);
        },
        CallRules{" Could not reset draft link", FailureGroup::Wrapped, FailureGroup::Wrapped},
        jsonDecoder<ResetUUIDResponse>());
}

rx::Single<PlumewayDraftDetails> DraftsUplink::publishDraft(PublicationSession session, std::int64_t id,
                                                            PublishDraftPOSTData data)
{
    // Uses publishingRules, and forPost makes sure the published details belong to the same post.
    return forPost(serviceCall<PlumewayDraftDetails>(postingRecord(std::move(session), draftPath(id, "/publish"), data),
                                                     publishingRules(" Could not publish post"),
                                                     jsonDecoder<PlumewayDraftDetails>()),
                   id);
}

rx::Single<PlumewayDraftDetails> DraftsUplink::scheduleDraft(PublicationSession session, std::int64_t id,
                                                             ScheduleDraftPOSTData data)
{
    // The sheet shows this to the author, who must know which of the two failed.
    std::string failure = data.postDate ? " Could not schedule post" : " Could not un-schedule post";
    // A set postDate picks the scheduling text and an empty one picks the un-scheduling text. The
    // rules are otherwise the same as publishing.
    return forPost(serviceCall<PlumewayDraftDetails>(postingRecord(std::move(session), draftPath(id, "/schedule"), data),
                                                     publishingRules(std::move(failure)),
                                                     jsonDecoder<PlumewayDraftDetails>()),
                   id);
}

} // namespace scrivo
