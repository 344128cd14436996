#pragma once

#include "Uplinks/Records/PlumewayDraft.h"

#include <optional>

namespace scrivo {

// What a helper of an editor's draft changed of the draft's state, for the
// draft to tell: its signals, the journal and the save status. A helper
// changes the state in place and returns this from the call that changed it,
// or, for what ends later (a save's answer, a read), says it in its
// `changed` signal.
struct DraftChanges {
    // The details were replaced; with them the title, the subtitle, or both.
    bool details = false;
    bool title = false;
    bool subtitle = false;
    // The text was replaced as a whole, not by an edit.
    bool text = false;
    // A save reached the service: its answer, the body left out.
    std::optional<PlumewayDraftDetails> saved;
    // The text area is given the draft's text; true: it replaces a text
    // loaded before.
    std::optional<bool> shown;
    // The state goes to the journal; true: the service lacks it.
    std::optional<bool> journal;
    // Something the save status is made of changed.
    bool status = false;

    // These and `later`'s together, `later`'s words where both have some.
    DraftChanges &operator|=(const DraftChanges &later)
    {
        details = details || later.details;
        title = title || later.title;
        subtitle = subtitle || later.subtitle;
        text = text || later.text;
        if (later.saved)
            saved = later.saved;
        if (later.shown)
            shown = later.shown;
        if (later.journal)
            journal = later.journal;
        status = status || later.status;
        return *this;
    }

    static DraftChanges statusOnly()
    {
        DraftChanges changes;
        changes.status = true;
        return changes;
    }
    static DraftChanges journalOnly(bool unsent)
    {
        DraftChanges changes;
        changes.journal = unsent;
        return changes;
    }
};

} // namespace scrivo
