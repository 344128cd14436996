#pragma once

#include "Reactive/Scheduler.h"
#include "Reactive/Single.h"
#include "Shared/EditorPage/Draft/DraftAutosave.h"
#include "Shared/EditorPage/Draft/DraftSaving.h"
#include "Shared/EditorPage/Draft/DraftState.h"
#include "Shared/EditorPage/Draft/SentCreates.h"
#include "Shared/State/ErrorHandler.h"
#include "Uplinks/Transport/PublicationSession.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scrivo {

// The editor's requests beside its saving: a test e-mail of the post, a new
// secret link (a new uuid) and the post's delete. Each has its flag while it
// runs, set on the next turn of the main loop and cleared once its answer is
// taken, and says its failure to the editor's error handler (a failed save
// is not said there: it is tried again on its own).
// A delete stops the post's saving first and waits for a save under way, so
// that a create it is making is what gets deleted; a create that went
// unanswered may have made the post all the same, and what it made is looked
// for and deleted; when more than one post may be it, none is deleted and
// the text stays. Once the service has deleted the post, or when it never
// had it, nothing of it is left to save.
// Main thread only, as its autosave; a request keeps this object alive until
// it ends.
class DraftSideRequests final : public QObject, public std::enable_shared_from_this<DraftSideRequests> {
    Q_OBJECT
public:
    // One per kind of request, as the editor store's flags of the same names.
    enum class Request { sendingTestEmail, resettingUUID, deletingDraft };
    // The post the requests are for, as it is when each is sent.
    struct Target {
        std::optional<PublicationSession> session; // none when no account is stored
        std::int64_t id = -1;                      // -1: not on the service yet
        // Without an id: the creates that went out unanswered, whose post
        // the service may hold (SaveRequest::findCreated).
        SentCreates creates;
    };

    // The requests are for the post of `draft`, whose creates `saving` keeps,
    // as they stand when each is sent; nothing is sent once they are gone.
    static std::shared_ptr<DraftSideRequests> create(rx::SchedulerPtr main, std::shared_ptr<DraftAutosave> autosave,
                                                     std::weak_ptr<const DraftState> draft,
                                                     std::weak_ptr<const DraftSaving> saving);

    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }
    bool isRunning(Request request) const { return running_[index(request)]; }

    // Nothing is sent for a post without an id or without a session.
    void sendTestEmail(std::string to);
    // `reset` takes the post's new uuid, with the id of the post it is for:
    // the draft may hold another post by the time the answer arrives.
    void resetUUID(std::function<void(std::int64_t id, std::string uuid)> reset);
    // One value once the post is deleted (at once, without a request, for a
    // post never saved); `deleted` runs first, once the service has deleted
    // it or at once when the service never had it.
    rx::Single<rx::Unit> deleteDraft(std::function<void()> deleted);

signals:
    // A flag changed.
    void runningChanged(DraftSideRequests::Request request, bool running);

private:
    DraftSideRequests(rx::SchedulerPtr main, std::shared_ptr<DraftAutosave> autosave,
                      std::weak_ptr<const DraftState> draft, std::weak_ptr<const DraftSaving> saving);
    // The post as it stands now; none once its draft is gone.
    Target postNow() const;
    static std::size_t index(Request request) { return static_cast<std::size_t>(request); }
    void set(Request request, bool running);
    void setLater(Request request, bool running);
    void failed(Request request, const Error &error);
    // The delete of the post on the service: by its id, or what an
    // unanswered create made, if the service shows one.
    static rx::Single<rx::Unit> deleteOnService(const Target &target);
    // The end of every delete that succeeded, with or without a request.
    void gone(const std::function<void()> &deleted);

    rx::SchedulerPtr main_;
    std::shared_ptr<DraftAutosave> autosave_;
    std::weak_ptr<const DraftState> draft_;
    std::weak_ptr<const DraftSaving> saving_;
    ErrorHandler errorHandler_;
    std::array<bool, 3> running_{};
};

} // namespace scrivo
