/*
 * Tracks every editor draft across the program in two process-wide lists: openDrafts holds weak
 * references to every added draft, so it keeps none alive, and keptDrafts holds shared ones for
 * drafts kept after their editor closed. Each query goes through liveDrafts, which prunes expired
 * entries and locks the rest, and the loops work on that locked copy, so no draft goes away while
 * it is being asked.
 */
#include "Shared/EditorPage/Draft/OpenDrafts.h"

#include "Shared/EditorPage/Draft/EditorDraft.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>
#include <vector>

namespace scrivo {

namespace {

std::vector<std::weak_ptr<EditorDraft>> &openDrafts()
{
    static std::vector<std::weak_ptr<EditorDraft>> drafts;
    return drafts;
}

std::vector<std::shared_ptr<EditorDraft>> &keptDrafts()
{
    static std::vector<std::shared_ptr<EditorDraft>> drafts;
    return drafts;
}

std::vector<std::shared_ptr<EditorDraft>> liveDrafts()
{
    auto &drafts = openDrafts();
    // Pruning here keeps the list from growing with every editor ever opened.
    std::erase_if(drafts, [](const std::weak_ptr<EditorDraft> &weak) { return weak.expired(); });
    std::vector<std::shared_ptr<EditorDraft>> live;
    for (const auto &weak : drafts)
        if (auto draft = weak.lock())
            live.push_back(std::move(draft));
    return live;
}

} // namespace

void OpenDrafts::add(const std::shared_ptr<EditorDraft> &draft) { openDrafts().push_back(draft); }

std::shared_ptr<EditorDraft> OpenDrafts::waiting(const std::string &domain, std::int64_t authorID,
                                                 std::int64_t postID)
{
    for (auto &draft : liveDrafts())
        if (!draft->hasEditor() && draft->holdsTextFor(domain, authorID, postID))
            return draft;
    return nullptr;
}

void OpenDrafts::keep(const std::shared_ptr<EditorDraft> &draft)
{
    // Let go while the application still stands: a draft is a QObject, and
    // its journal entry (which stays) is written by a thread of its own.
    static const bool releasedAtTheEnd = [] {
        // Runs from the QCoreApplication destructor; the static's initializer registers it once,
        // on the first keep().
        qAddPostRoutine([] { keptDrafts().clear(); });
        return true;
    }();
    (void)releasedAtTheEnd;
    auto &kept = keptDrafts();
    // Keeping a draft twice stores it once, so a single release() lets it go.
    if (std::ranges::find(kept, draft) == kept.end())
        kept.push_back(draft);
}

void OpenDrafts::release(const EditorDraft *draft)
{
    std::erase_if(keptDrafts(), [draft](const std::shared_ptr<EditorDraft> &kept) { return kept.get() == draft; });
}

void OpenDrafts::retryAllNow()
{
    for (const auto &draft : liveDrafts())
        draft->retryNow();
}

bool OpenDrafts::anyUnsavedChanges()
{
    for (const auto &draft : liveDrafts())
        if (draft->hasUnsavedChanges())
            return true;
    return false;
}

bool OpenDrafts::anySavingStopped()
{
    for (const auto &draft : liveDrafts())
        if (draft->savingStopped())
            return true;
    return false;
}

void OpenDrafts::endSessionOfAll()
{
    for (const auto &draft : liveDrafts())
        draft->sessionEnded();
}

void OpenDrafts::saveAllNow(std::function<void(bool saved)> done)
{
    // waiting starts at 1 for the loop itself: with drafts A and B it reaches 3, their answers
    // bring it to 1, and the closing finish(true) to 0, so done runs once, after the loop, even
    // when a draft answers at once or no draft is open.
    struct Tally {
        int waiting = 1;
        bool allSaved = true;
        std::function<void(bool)> done;
        void finish(bool saved)
        {
            allSaved = allSaved && saved;
            if (--waiting == 0 && done)
                std::exchange(done, nullptr)(allSaved);
        }
    };
    auto tally = std::make_shared<Tally>();
    tally->done = std::move(done);
    for (const auto &draft : liveDrafts()) {
        ++tally->waiting;
        draft->saveNow([tally](bool saved) { tally->finish(saved); });
    }
    tally->finish(true);
}

} // namespace scrivo
