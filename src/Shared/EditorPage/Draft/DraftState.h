#pragma once

#include "Model/TextChange.h"
#include "Model/UnsavedStretch.h"
#include "Shared/EditorPage/Draft/DraftChanges.h"
#include "Uplinks/Records/PlumewayDraft.h"
#include "Uplinks/Transport/PublicationSession.h"

#include <QString>

#include <optional>

namespace scrivo {

// The open post as its draft holds it: the session it is saved with, its
// details and its text, and where that text differs from the text last
// saved (which DraftSaving sets). EditorDraft owns it and lends it to its
// helpers, which read it and change it in place. The text changes only
// through editText() and replaceText(), which keep `unsaved` following it.
struct DraftState {
    std::optional<PublicationSession> session; // none when no account is stored, or once it logged out
    PlumewayDraftDetails details;
    QString markdown;
    UnsavedStretch unsaved;

    DraftChanges replaceDetails(PlumewayDraftDetails replacement)
    {
        DraftChanges changes;
        changes.details = true;
        changes.title = replacement.draftTitle != details.draftTitle;
        changes.subtitle = replacement.draftSubtitle != details.draftSubtitle;
        details = std::move(replacement);
        return changes;
    }
    // `change` must fit the text.
    void editText(const TextChange &change) { unsaved.apply(change, markdown); }
    // The text last saved stays what it was: a replacement is compared with
    // it whole (a change of the text costs what the change weighs).
    DraftChanges replaceText(QString replacement)
    {
        // A push of the very text held (the text area's echo) changes nothing.
        if (replacement.isSharedWith(markdown))
            return {};
        unsaved.replace(markdown, replacement);
        markdown = std::move(replacement);
        DraftChanges changes;
        changes.text = true;
        return changes;
    }
};

} // namespace scrivo
