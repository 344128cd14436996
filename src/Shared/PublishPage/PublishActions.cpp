/*
 * Runs the publish sheet's two actions as reactive chains on the store. publish saves the sheet's
 * settings, then publishes or schedules the post. On success it hands the result to the editor,
 * clears the busy flag, emits postChanged and calls `published`; `close` follows closeDelay later.
 * A failure at any step clears the flag and reports the error's message. unschedule sends a
 * schedule with no time and applies the result the same way.
 */
#include "Shared/PublishPage/PublishActions.h"

#include "Shared/PublishPage/PublishSettingsPageStore.h"

namespace scrivo {

void PublishActions::publish(const std::shared_ptr<PublishSettingsPageStore> &store, PublishChoice choice,
                             PublishHandlers handlers)
{
    const auto main = store->mainScheduler();
    // The handlers are moved into one shared object so the success and error lambdas use the same
    // copy.
    auto shared = std::make_shared<PublishHandlers>(std::move(handlers));
    store->setPublishingDraft(true);
    store->saveDraft()
        .observeOn(main)
        .flatMap([store, choice](PlumewayDraftDetails) {
            // The sheet's settings are on the service now, whatever follows,
            // and the editor that wrote them holds them.
            return choice.scheduled ? store->schedule(choice.scheduleTime, choice.sendEmail)
                                    : store->publish(choice.sendEmail);
        })
        .observeOn(main)
        .map([store, shared, scheduled = choice.scheduled](PlumewayDraftDetails result) {
            // The editor takes the service's record first, so its next automatic save keeps what
            // the sheet chose.
            store->passToEditor(result);
            store->setPublishingDraft(false);
            emit store->postChanged(result);
            if (shared->published)
                shared->published(result, scheduled);
            // Mapped to Unit so the delay that follows only times the call to `close`.
            return rx::Unit{};
        })
        .delay(closeDelay, main)
        .subscribe(
            [shared](rx::Unit) {
                if (shared->close)
                    shared->close();
            },
            [store, shared](Error error) {
                store->setPublishingDraft(false);
                if (shared->failed)
                    shared->failed(messageOf(error));
            });
}

void PublishActions::unschedule(const std::shared_ptr<PublishSettingsPageStore> &store, UnscheduleHandlers handlers)
{
    store->setUnscheduling(true);
    // With no time, the request carries an empty schedule date and the store's current
    // shouldSendEmail.
    store->schedule(std::nullopt)
        .observeOn(store->mainScheduler())
        .subscribe(
            [store, unscheduled = handlers.unscheduled](PlumewayDraftDetails result) {
                // Unlike publish, the store takes the returned details itself here.
                store->setDraftDetails(result);
                store->passToEditor(result);
                store->setUnscheduling(false);
                emit store->postChanged(result);
                if (unscheduled)
                    unscheduled(result);
            },
            [store, failed = handlers.failed](Error error) {
                store->setUnscheduling(false);
                if (failed)
                    failed(messageOf(error));
            });
}

} // namespace scrivo
