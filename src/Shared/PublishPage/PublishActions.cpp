#include "Shared/PublishPage/PublishActions.h"

#include "Shared/PublishPage/PublishSettingsPageStore.h"

namespace scrivo {

void PublishActions::publish(const std::shared_ptr<PublishSettingsPageStore> &store, PublishHandlers handlers)
{
    const auto main = store->mainScheduler();
    auto shared = std::make_shared<PublishHandlers>(std::move(handlers));
    auto scheduled = std::make_shared<bool>(false); // written and read on the main thread only
    store->setPublishingDraft(true);
    store->saveDraft()
        .observeOn(main)
        .flatMap([store, shared, scheduled](PlumewayDraftDetails saved) {
            // The sheet's settings are on the service now, whatever follows.
            store->passToEditor(saved);
            const PublishChoice choice = shared->choice ? shared->choice() : PublishChoice{};
            *scheduled = choice.scheduled;
            return choice.scheduled ? store->schedule(choice.scheduleTime)
                                    : store->publish(store->draftDetails().shouldSendEmail);
        })
        .observeOn(main)
        .map([store, shared, scheduled](PlumewayDraftDetails result) {
            store->passToEditor(result);
            store->setPublishingDraft(false);
            if (shared->published)
                shared->published(result, *scheduled);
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
    store->schedule(std::nullopt)
        .observeOn(store->mainScheduler())
        .subscribe(
            [store, unscheduled = handlers.unscheduled](PlumewayDraftDetails result) {
                store->setDraftDetails(result);
                store->passToEditor(result);
                store->setUnscheduling(false);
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
