#pragma once

#include "Uplinks/Records/PlumewayDraft.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace scrivo {

class PublishSettingsPageStore;

// What the author chose in the sheet, taken whole at the click: publish now,
// or schedule for a time, with or without the e-mail to every reader.
struct PublishChoice {
    bool sendEmail = true;
    bool scheduled = false;
    QDateTime scheduleTime;
};

// The two actions of the publish sheet, without widgets: they chain the
// store's steps, keep its busy flags, and report to the sheet on the main
// thread (the store's main scheduler).
class PublishActions {
public:
    static constexpr std::chrono::milliseconds closeDelay{2000};

    struct PublishHandlers {
        // After the busy flag cleared: the post went out (`scheduled` says how).
        std::function<void(const PlumewayDraftDetails &result, bool scheduled)> published;
        // closeDelay after `published`.
        std::function<void()> close;
        // Any step failed; the busy flag is clear again.
        std::function<void(const std::string &message)> failed;
    };

    struct UnscheduleHandlers {
        // After the store took the returned details and the busy flag cleared.
        std::function<void(const PlumewayDraftDetails &result)> unscheduled;
        std::function<void(const std::string &message)> failed;
    };

    // Saves the sheet's settings, then publishes or schedules the post as
    // `choice` says, whatever happens to the sheet meanwhile.
    static void publish(const std::shared_ptr<PublishSettingsPageStore> &store, PublishChoice choice,
                        PublishHandlers handlers);
    // Takes the post off the schedule; nothing is saved first.
    static void unschedule(const std::shared_ptr<PublishSettingsPageStore> &store, UnscheduleHandlers handlers);
};

} // namespace scrivo
