#pragma once

#include "Shared/EditorPage/Draft/DraftAutosave.h"

#include <memory>
#include <vector>

namespace scrivo {

// Holds a post's saving while a delete of it sent elsewhere (the drafts list)
// is unanswered: nothing more is saved over it, what waits still counts as
// unsaved, and a save asked for now waits for the answer. A delete that
// succeeded drops what waited; one that failed lets saving go on with it.
// It holds by the autosave's own reason (Suspension::deletingElsewhere): the
// answer lifts that one and no other stop (a conflict, a refusal).
// Main thread only, as its autosave.
class DeletionHold {
public:
    explicit DeletionHold(std::shared_ptr<DraftAutosave> autosave);

    bool isHolding() const { return autosave_->isSuspendedFor(DraftAutosave::Suspension::deletingElsewhere); }
    void start();
    // A save asked for while holding: true when `done` waits for the answer
    // (there is something to save), false when it may be saved at once.
    bool wait(DraftAutosave::Done &done);
    // Typed work not on the service yet, while holding.
    bool hasUnsavedWork() const;
    // Typed work not on the service yet, holding or not.
    bool anyUnsavedWork() const { return isHolding() ? hasUnsavedWork() : autosave_->hasUnsavedWork(); }
    // The autosave's saveNow(), which waits for the delete's answer while holding.
    void saveNow(DraftAutosave::Done done);
    // The delete's answer; does nothing when not holding.
    void end(bool deleted);

private:
    std::shared_ptr<DraftAutosave> autosave_;
    std::vector<DraftAutosave::Done> waiting_;
};

} // namespace scrivo
