/*
 * Holds the drafts page's rows and its loading flag, and fetches a sorted page for the current
 * account on a background scheduler, applying each answer on the main scheduler. Every load goes
 * through startLoad. It waits until the first window is up, numbers each request with a rising
 * counter so only the newest answer or error applies, and sorts the rows before they reach the
 * main scheduler. A post saved in the editor is merged into a copy of the rows and sorted again
 * without a request. A delete drops the row at once and records the id as pending, then deleted,
 * so a load answered in between cannot list it again.
 */
#include "Shared/DraftsPage/DraftsPageStore.h"

#include "Model/Account.h"
#include "Reactive/MainScheduler.h"
#include "Shared/DraftsPage/DraftSort.h"
#include "Shared/State/ChangeFlag.h"
#include "Shared/State/CurrentAccount.h"
#include "Shared/State/FirstShow.h"
#include "Uplinks/DraftsUplink.h"

#include <algorithm>
#include <utility>
#include <iostream>

namespace scrivo {

namespace {

// The service's message is appended to this prefix in the report.
constexpr const char *deleteFailed = "Could not delete draft. ";

} // namespace

std::shared_ptr<DraftsPageStore> DraftsPageStore::create(CurrentAccount &currentAccount, ErrorHandler errorHandler,
                                                         DraftFilters filters, rx::SchedulerPtr mainScheduler)
{
    // The constructor is private, so std::make_shared cannot reach it and the shared_ptr wraps a
    // plain new.
    auto store = std::shared_ptr<DraftsPageStore>(
        new DraftsPageStore(currentAccount, std::move(errorHandler), std::move(mainScheduler)));
    // startLoad calls shared_from_this(), which needs an owning shared_ptr, so the first load
    // starts here rather than in the constructor.
    store->loadDrafts(filters);
    return store;
}

// Every request's answer is observed on main_, so the scheduler given here decides where rows and
// errors are applied.
DraftsPageStore::DraftsPageStore(CurrentAccount &currentAccount, ErrorHandler errorHandler,
                                 rx::SchedulerPtr mainScheduler)
    : currentAccount_(&currentAccount), errorHandler_(std::move(errorHandler)),
      main_(mainScheduler ? std::move(mainScheduler) : rx::mainScheduler())
{
}

void DraftsPageStore::setDrafts(std::vector<PlumewayDraft> drafts)
{
    // draftsChanged is emitted on every call, even when the new rows equal the old ones.
    drafts_ = std::move(drafts);
    emit draftsChanged();
}

void DraftsPageStore::setLoading(bool value) { changeFlag(this, loading_, value, &DraftsPageStore::loadingChanged); }

void DraftsPageStore::report(ScrivoError error) const
{
    // Without a handler, errors are dropped.
    if (errorHandler_)
        errorHandler_(std::move(error));
}

void DraftsPageStore::loadDrafts(DraftFilters filters) { startLoad(filters, false); }

void DraftsPageStore::reloadDrafts() { startLoad(filters_, true); }

void DraftsPageStore::startLoad(DraftFilters filters, bool quiet)
{
    // The filters are recorded before any early return, so reloadDrafts and a deferred load use
    // the filters asked for last, even when this load is deferred or skipped.
    filters_ = filters;
    // The session may still be in the keyring and the request loads libcurl:
    // both wait until the first window is up, which shows the page loading.
    if (FirstShow::held()) {
        if (!quiet)
            setLoading(true);
        const bool queued = waitingLoadQuiet_.has_value();
        // Loads asked for while waiting merge into one, which stays quiet only if all of them were
        // quiet; for example, a shown load followed by a quiet reload gives false && true, so the
        // merged load runs shown.
        waitingLoadQuiet_ = queued ? *waitingLoadQuiet_ && quiet : quiet;
        // Only the first waiting load registers a callback; later ones just update the merged
        // flag.
        if (!queued)
            FirstShow::after(this, [this] {
                // The flag is cleared before the load runs, so a load asked for afterwards
                // registers anew instead of merging into this one.
                const bool quiet = *std::exchange(waitingLoadQuiet_, std::nullopt);
                startLoad(filters_, quiet);
            });
        return;
    }
    const auto account = currentAccount_ ? currentAccount_->account() : nullptr;
    if (!account)
        return;
    // A keyring that was locked at start holds the session still: it is read
    // now (its prompt waited for), and a keyring still locked says so instead
    // of sending no session.
    if (auto failure = currentAccount_->readSessionAgain()) {
        if (!quiet)
            report(std::move(*failure));
        return;
    }
    // The counter rises only for requests actually sent. Example: a tab change and then a sort
    // change send loads 5 and 6; if 5 answers after 6, its rows and its error are ignored.
    const std::uint64_t load = ++latestLoad_;
    // A quiet load that takes over from a shown one keeps the progress on
    // until it ends.
    if (!quiet)
        setLoading(true);
    // The callbacks hold this shared_ptr, which keeps the store alive until the answer has been
    // handled.
    auto self = shared_from_this();
    // The map comes before observeOn, so the sort is not done on main_.
    DraftsUplink::getDrafts(*CurrentAccount::sessionOf(account.get()), filters)
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .map([filters](std::vector<PlumewayDraft> rows) { return sortDrafts(std::move(rows), filters); })
        .observeOn(main_)
        .subscribe([self, load](std::vector<PlumewayDraft> rows) { self->applyLoaded(load, std::move(rows)); },
                   [self, load, quiet](Error error) {
                       // An older load's failure says nothing about what the
                       // page shows now.
                       if (load != self->latestLoad_)
                           return;
                       // Every failure of the latest load is logged, quiet or not.
                       std::cout << messageOf(error) << " drafts promise rejected" << std::endl;
                       // Nobody asked for a quiet load: an alert would
                       // interrupt the writing that started it.
                       if (!quiet)
                           self->report(ScrivoError{messageOf(error)});
                       // Only the latest load ends the progress; an older failure leaves it to the
                       // newer load.
                       self->endLoad();
                   });
}

void DraftsPageStore::applyLoaded(std::uint64_t load, std::vector<PlumewayDraft> drafts)
{
    // The rows of a tab or order the user has left since.
    if (load != latestLoad_)
        return;
    // Posts being deleted or already deleted are left out, even when the service still lists them.
    std::erase_if(drafts, [this](const PlumewayDraft &draft) { return isGoneOrGoing(draft.id); });
    setDrafts(std::move(drafts));
    endLoad();
}

void DraftsPageStore::takeSavedPost(const PlumewayDraftDetails &record)
{
    // Negative ids are ignored, and so are posts being deleted or already deleted.
    if (record.id < 0 || isGoneOrGoing(record.id))
        return;
    using Type = DraftFilterView::DraftTypeFilter;
    // The change is made on a copy, so draftsChanged is emitted once, after the whole change.
    auto rows = drafts_;
    auto found = std::ranges::find(rows, record.id, &PlumewayDraft::id);
    if (found == rows.end()) {
        // A row is added only for an unlisted record with no publication, postDate or scheduledAt,
        // and only on the draft or all filter; any other unlisted record changes nothing.
        const bool draft = !record.isPublished && !record.postDate && !record.scheduledAt;
        if (!draft || (filters_.type != Type::draft && filters_.type != Type::all))
            return;
        PlumewayDraft row;
        row.id = record.id;
        row.audience = record.audience;
        // "everyone" is used only for a new row; an existing row keeps its permission when the
        // record has none.
        row.writeCommentPermissions = record.writeCommentPermissions.value_or("everyone");
        rows.push_back(std::move(row));
        // The iterator is taken again after push_back, which may reallocate the vector.
        found = std::prev(rows.end());
    }
    PlumewayDraft &row = *found;
    row.uuid = record.uuid;
    row.postDate = record.postDate;
    row.emailSentAt = record.emailSentAt;
    row.isPublished = record.isPublished;
    row.title = record.title;
    row.draftTitle = record.draftTitle;
    row.draftUpdatedAt = record.draftUpdatedAt;
    row.audience = record.audience;
    row.slug = record.slug;
    row.scheduledAt = record.scheduledAt;
    row.shouldSendEmail = record.shouldSendEmail;
    if (record.writeCommentPermissions)
        row.writeCommentPermissions = *record.writeCommentPermissions;
    row.defaultCommentSort = record.defaultCommentSort;
    // Sorted again because changed dates such as draftUpdatedAt can move the row.
    setDrafts(sortDrafts(std::move(rows), filters_));
}

bool DraftsPageStore::isGoneOrGoing(std::int64_t id) const
{
    return deleting_.contains(id) || deleted_.contains(id);
}

void DraftsPageStore::endLoad()
{
    setLoading(false);
}

void DraftsPageStore::deleteDraft(std::int64_t id)
{
    // The row goes even when no request can be sent, with one draftsChanged for the change.
    auto remaining = drafts_;
    std::erase_if(remaining, [id](const PlumewayDraft &draft) { return draft.id == id; });
    setDrafts(std::move(remaining));

    const auto account = currentAccount_ ? currentAccount_->account() : nullptr;
    if (!account)
        return;
    // Marked as pending only when a request goes out, which is also the only case that emits
    // deleteAnswered.
    deleting_.insert(id);
    auto self = shared_from_this();
    DraftsUplink::deleteDraft(*CurrentAccount::sessionOf(account.get()), id)
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .observeOn(main_)
        .subscribe(
            [self, id](rx::Unit) {
                std::cout << "delete success ()" << std::endl;
                self->deleting_.erase(id);
                // Deleted ids stay recorded for the store's life, so every later load keeps
                // filtering them out.
                self->deleted_.insert(id);
                emit self->deleteAnswered(id, true);
            },
            [self, id](Error error) {
                // Still on the service: the next load may list it again.
                self->deleting_.erase(id);
                // The failure is always reported here, unlike a quiet load's failure.
                self->report(ScrivoError{deleteFailed + messageOf(error)});
                emit self->deleteAnswered(id, false);
            });
}

} // namespace scrivo
