#include "Shared/EditorPage/Draft/DeletionHold.h"

#include <utility>

namespace scrivo {

DeletionHold::DeletionHold(std::shared_ptr<DraftAutosave> autosave)
    : autosave_(std::move(autosave))
{
}

void DeletionHold::start()
{
    autosave_->suspend(DraftAutosave::Suspension::deletingElsewhere);
}

bool DeletionHold::wait(DraftAutosave::Done &done)
{
    if (!isHolding() || !hasUnsavedWork())
        return false;
    waiting_.push_back(std::move(done));
    return true;
}

void DeletionHold::saveNow(DraftAutosave::Done done)
{
    if (!wait(done))
        autosave_->saveNow(std::move(done));
}

bool DeletionHold::hasUnsavedWork() const
{
    // Held back while the delete runs, but saved if it fails.
    return autosave_->isSaving() || autosave_->hasPendingChange();
}

void DeletionHold::end(bool deleted)
{
    if (!isHolding())
        return;
    auto waiting = std::exchange(waiting_, {});
    if (deleted) {
        // The author chose to delete the post: nothing of it is left to save.
        autosave_->discard();
        autosave_->resume(DraftAutosave::Suspension::deletingElsewhere);
        for (auto &done : waiting)
            if (done)
                done(true);
        return;
    }
    autosave_->resume(DraftAutosave::Suspension::deletingElsewhere);
    for (auto &done : waiting)
        autosave_->saveNow(std::move(done));
}

} // namespace scrivo
