#include "Shared/EditorPage/SaveRequest.h"

#include "Shared/EditorPage/SaveOutcome.h"
#include "Uplinks/AccountUplink.h"
#include "Uplinks/DraftsUplink.h"

#include <utility>

namespace scrivo {

namespace {

using Details = PlumewayDraftDetails;
using Result = SaveRequest::Result;

// What a save sends as write-comment permissions when the draft has none.
std::string defaultCommentPermissions(const PlumewayAccountDetails &account)
{
    if (account.pub && account.pub->defaultWriteCommentPermissions)
        return *account.pub->defaultWriteCommentPermissions;
    return "everyone";
}

// Marks the failure of a save that found the post changed elsewhere.
const ScrivoError changedElsewhereError{"changed elsewhere"};

} // namespace

rx::Single<Result> SaveRequest::send(std::optional<PublicationSession> session, Details draft)
{
    if (!session)
        return rx::Single<Result>::just(std::nullopt);
    auto toResult = [](Details saved) { return Result(std::move(saved)); };
    return AccountUplink::getAccountDetails(session->plumewaySid)
        .subscribeOn(AccountUplink::backgroundScheduler())
        .flatMap([session = *session, draft = std::move(draft), toResult](PlumewayAccountDetails account) {
            std::vector<PlumewayUser> bylines{account.user};
            if (draft.id == -1) {
                DraftPOSTData post{draft.audience,      draft.draftBody, std::move(bylines), draft.draftTitle,
                                   draft.draftSubtitle, "",              std::nullopt,       draft.type};
                return DraftsUplink::createDraft(session, std::move(post))
                    .subscribeOn(DraftsUplink::backgroundScheduler())
                    .map(toResult);
            }
            DraftPUTData put{draft.audience,
                             std::move(bylines),
                             draft.coverImage,
                             draft.defaultCommentSort,
                             draft.draftTitle,
                             draft.draftSubtitle,
                             draft.draftBody,
                             draft.writeCommentPermissions.value_or(defaultCommentPermissions(account)),
                             draft.welcomeDescription,
                             draft.socialTitle};
            return DraftsUplink::saveDraft(session, draft.id, std::move(put))
                .subscribeOn(DraftsUplink::backgroundScheduler())
                .map(toResult);
        });
}

rx::Single<Details> SaveRequest::converted(Converter convert, rx::SchedulerPtr queue, PublicationSession session,
                                           std::shared_ptr<const Details> details, QString markdown,
                                           std::shared_ptr<std::atomic<bool>> failed)
{
    // The details are shared, not copied: the pipeline's stages copy what
    // they capture.
    return rx::Single<Details>([convert = std::move(convert), session = std::move(session), details = std::move(details),
                                markdown = std::move(markdown), failed](rx::Emitter<Details> down) {
               auto json = convert(session, markdown.toStdString());
               if (auto *error = std::get_if<Error>(&json)) {
                   if (failed)
                       failed->store(true);
                   down.error(*error);
                   return;
               }
               Details withBody = *details;
               withBody.draftBody = std::move(std::get<std::string>(json));
               down.success(std::move(withBody));
           })
        .subscribeOn(std::move(queue));
}

SaveRequest::SaveRequest(PublicationSession session, Converter convert, rx::SchedulerPtr queue)
    : session_(std::move(session)), convert_(std::move(convert)), queue_(std::move(queue)),
      conversionFailed_(std::make_shared<std::atomic<bool>>(false)),
      elsewhere_(std::make_shared<std::optional<Details>>())
{
}

rx::Single<Result> SaveRequest::start(std::shared_ptr<const Details> sent, QString markdown,
                                      std::vector<std::string> seenVersions)
{
    return converted(convert_, queue_, session_, std::move(sent), std::move(markdown), conversionFailed_)
        .flatMap([session = session_, seenVersions = std::move(seenVersions), elsewhere = elsewhere_](Details draft) {
            if (draft.id == -1)
                return send(session, std::move(draft));
            const auto id = draft.id;
            return DraftsUplink::getDraftDetails(session, id)
                .subscribeOn(DraftsUplink::backgroundScheduler())
                .flatMap([session, seenVersions, elsewhere, draft = std::move(draft)](Details service) {
                    if (writtenElsewhere(service.draftUpdatedAt, seenVersions)) {
                        *elsewhere = std::move(service);
                        return rx::Single<Result>::failure(changedElsewhereError);
                    }
                    return send(session, draft);
                });
        });
}

} // namespace scrivo
