#pragma once

#include "Shared/EditorPage/Draft/DraftChanges.h"
#include "Uplinks/Records/PlumewayDraft.h"
#include "Uplinks/Transport/PublicationSession.h"

#include <QString>

#include <optional>

namespace scrivo {

// The open post as its draft holds it: the session it is saved with, its
// details and its text. EditorDraft owns it and lends it to its helpers,
// which read it and change it in place.
struct DraftState {
    std::optional<PublicationSession> session; // none when no account is stored, or once it logged out
    PlumewayDraftDetails details;
    QString markdown;

    DraftChanges replaceDetails(PlumewayDraftDetails replacement)
    {
        DraftChanges changes;
        changes.details = true;
        changes.title = replacement.draftTitle != details.draftTitle;
        changes.subtitle = replacement.draftSubtitle != details.draftSubtitle;
        details = std::move(replacement);
        return changes;
    }
    DraftChanges replaceText(QString replacement)
    {
        markdown = std::move(replacement);
        DraftChanges changes;
        changes.text = true;
        return changes;
    }
};

} // namespace scrivo
