#pragma once

#include "Reactive/Scheduler.h"
#include "Shared/State/ErrorHandler.h"
#include "Uplinks/Records/DraftFilters.h"
#include "Uplinks/Records/PlumewayDraft.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <set>
#include <memory>
#include <vector>

namespace scrivo {

class CurrentAccount;

// The drafts page's store: one page of the publication's posts of one kind,
// sorted locally, and whether a load runs. Loads and deletes go to the service
// for the account logged in at that moment; without one they do nothing (a delete still
// drops the row). Loads may overlap (quick tab or sort changes, a reload
// after the editor saved): only the latest one's rows or error apply, and
// `loading` stays true until it ends.
// Main thread only; lives in a shared_ptr, and each request keeps it alive
// until its answer has been applied.
class DraftsPageStore final : public QObject, public std::enable_shared_from_this<DraftsPageStore> {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    // Starts loading with `filters` at once.
    static std::shared_ptr<DraftsPageStore> create(CurrentAccount &currentAccount, ErrorHandler errorHandler,
                                                   DraftFilters filters, rx::SchedulerPtr mainScheduler = nullptr);

    // The rows in display order.
    const std::vector<PlumewayDraft> &drafts() const { return drafts_; }
    bool loading() const { return loading_; }
    const ErrorHandler &errorHandler() const { return errorHandler_; }

    // Replaces the rows with the first page of `filters.type`, sorted by
    // `filters`.
    void loadDrafts(DraftFilters filters);
    // Loads the list of the latest filter again without showing progress:
    // the rows stay until the new ones replace them. For changes made
    // elsewhere (the editor); a failure only leaves the rows as they were.
    void reloadDrafts();
    // The service's record of a post after a save (the editor's): its row
    // shows it, or, for a draft not listed yet (a new post), a row is added
    // where the list shows drafts. Nothing is requested.
    void takeSavedPost(const PlumewayDraftDetails &record);
    // Drops every row with `id` at once, then asks the service to delete it.
    void deleteDraft(std::int64_t id);

signals:
    void draftsChanged();
    void loadingChanged(bool loading);
    // The service answered the delete of post `id`: deleted, or refused (the
    // failure has been reported). Not sent when no request went out.
    void deleteAnswered(std::int64_t id, bool deleted);

private:
    DraftsPageStore(CurrentAccount &currentAccount, ErrorHandler errorHandler, rx::SchedulerPtr mainScheduler);
    void setDrafts(std::vector<PlumewayDraft> drafts);
    void setLoading(bool value);
    void startLoad(DraftFilters filters, bool quiet);
    void applyLoaded(std::uint64_t load, std::vector<PlumewayDraft> drafts);
    bool isGoneOrGoing(std::int64_t id) const;
    void endLoad();
    void report(ScrivoError error) const;

    QPointer<CurrentAccount> currentAccount_;
    ErrorHandler errorHandler_;
    rx::SchedulerPtr main_;
    std::vector<PlumewayDraft> drafts_;
    bool loading_ = false;
    DraftFilters filters_;
    std::uint64_t latestLoad_ = 0;
    // A load asked for before the first window was up (quiet or not).
    std::optional<bool> waitingLoadQuiet_;
    // Posts whose delete has been sent and not answered, and those the
    // service has deleted: a load's answer may still list them (it can be
    // answered before the delete lands), and the page must not.
    std::set<std::int64_t> deleting_;
    std::set<std::int64_t> deleted_;
};

} // namespace scrivo
