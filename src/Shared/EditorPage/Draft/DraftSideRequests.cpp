#include "Shared/EditorPage/Draft/DraftSideRequests.h"

#include "Shared/EditorPage/Draft/SaveRequest.h"
#include "Shared/State/ChangeFlag.h"
#include "Shared/State/SharedQObject.h"
#include "Uplinks/DraftsUplink.h"
#include "Uplinks/Transport/ServiceRequest.h"

#include <utility>

namespace scrivo {

std::shared_ptr<DraftSideRequests> DraftSideRequests::create(rx::SchedulerPtr main,
                                                             std::shared_ptr<DraftAutosave> autosave,
                                                             std::weak_ptr<const DraftState> draft,
                                                             std::weak_ptr<const DraftSaving> saving)
{
    return sharedQObject(new DraftSideRequests(std::move(main), std::move(autosave), std::move(draft), std::move(saving)));
}

DraftSideRequests::DraftSideRequests(rx::SchedulerPtr main, std::shared_ptr<DraftAutosave> autosave,
                                     std::weak_ptr<const DraftState> draft, std::weak_ptr<const DraftSaving> saving)
    : main_(std::move(main)), autosave_(std::move(autosave)), draft_(std::move(draft)), saving_(std::move(saving))
{
}

DraftSideRequests::Target DraftSideRequests::postNow() const
{
    const auto draft = draft_.lock();
    const auto saving = saving_.lock();
    if (!draft || !saving)
        return {};
    return {draft->session, draft->details.id, saving->creates()};
}

void DraftSideRequests::sendTestEmail(std::string to)
{
    const Target target = postNow();
    if (target.id == -1 || !target.session)
        return;
    setLater(Request::sendingTestEmail, true);
    auto self = shared_from_this();
    DraftsUplink::sendTestEmail(*target.session, target.id, std::move(to))
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .observeOn(main_)
        .subscribe([self](DraftsUplink::TestEmailResponse) { self->set(Request::sendingTestEmail, false); },
                   [self](Error error) { self->failed(Request::sendingTestEmail, error); });
}

void DraftSideRequests::resetUUID(std::function<void(std::int64_t id, std::string uuid)> reset)
{
    const Target target = postNow();
    if (target.id == -1 || !target.session)
        return;
    setLater(Request::resettingUUID, true);
    auto self = shared_from_this();
    DraftsUplink::resetUUID(*target.session, target.id)
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .observeOn(main_)
        .subscribe(
            [self, reset = std::move(reset), id = target.id](DraftsUplink::ResetUUIDResponse response) {
                reset(id, response.uuid.value_or(""));
                self->set(Request::resettingUUID, false);
            },
            [self](Error error) { self->failed(Request::resettingUUID, error); });
}

rx::Single<rx::Unit> DraftSideRequests::deleteDraft(std::function<void()> deleted)
{
    // Nothing more may be saved over a post that is being deleted.
    autosave_->suspend(DraftAutosave::Suspension::deleting);
    const Target first = postNow();
    if (first.id == -1 && !first.creates.unanswered() && !autosave_->isSaving()) {
        // The service never had it: there is nothing to ask it, but the text
        // typed is gone all the same.
        gone(deleted);
        return rx::Single<rx::Unit>::just(rx::Unit{});
    }

    setLater(Request::deletingDraft, true);
    auto self = shared_from_this();
    auto request = rx::Single<rx::Unit>([self](rx::Emitter<rx::Unit> down) {
                       // A create still under way is let finish, so that what it
                       // makes is what gets deleted.
                       self->autosave_->saveNow([self, down](bool) {
                           const Target target = self->postNow();
                           if (target.id == -1 && !target.creates.unanswered()) {
                               down.success(rx::Unit{});
                               return;
                           }
                           // Logged out meanwhile: the post is still there.
                           if (!target.session) {
                               down.error(ServiceRequest::sessionEndedError());
                               return;
                           }
                           deleteOnService(target).forwardTo(down);
                       });
                   }).share();
    request.observeOn(main_).subscribe(
        [self, deleted = std::move(deleted)](rx::Unit) { self->gone(deleted); },
        [self](Error error) {
            self->failed(Request::deletingDraft, error);
            self->autosave_->resume(DraftAutosave::Suspension::deleting);
        });
    return request;
}

rx::Single<rx::Unit> DraftSideRequests::deleteOnService(const Target &target)
{
    const PublicationSession &session = *target.session;
    if (target.id != -1)
        return DraftsUplink::deleteDraft(session, target.id).subscribeOn(DraftsUplink::backgroundScheduler());
    // A post the author deleted must not stay on the service because the
    // answer to its create was lost; a failed look keeps the text, and says so.
    return SaveRequest::findCreated(session, target.creates).flatMap([session](SaveRequest::Created made) {
        // Deleting one of two that may be it could delete another post.
        if (made.maybeTwice)
            return rx::Single<rx::Unit>::failure(ScrivoError{SaveRequest::maybeTwiceMessage});
        if (!made.post)
            return rx::Single<rx::Unit>::just(rx::Unit{});
        return DraftsUplink::deleteDraft(session, made.post->id).subscribeOn(DraftsUplink::backgroundScheduler());
    });
}

void DraftSideRequests::gone(const std::function<void()> &deleted)
{
    // Nothing of the post is left to save, nor to keep for the next start:
    // what is kept would be recovered there and the post made again.
    autosave_->discard();
    deleted();
    set(Request::deletingDraft, false);
}

void DraftSideRequests::failed(Request request, const Error &error)
{
    if (errorHandler_)
        errorHandler_(ScrivoError{messageOf(error)});
    set(request, false);
}

void DraftSideRequests::set(Request request, bool running)
{
    changeFlag(running_[index(request)], running, [this, request](bool now) { emit runningChanged(request, now); });
}

void DraftSideRequests::setLater(Request request, bool running)
{
    std::weak_ptr<DraftSideRequests> weak = weak_from_this();
    main_->schedule([weak, request, running] {
        if (auto self = weak.lock())
            self->set(request, running);
    });
}

} // namespace scrivo
