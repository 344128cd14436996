#pragma once

#include "Model/TextChange.h"
#include "Model/UnsavedStretch.h"
#include "Shared/EditorPage/Draft/DraftChanges.h"
#include "Text/GapText.h"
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
//
// The text is kept with a gap where the author types (GapText): a key moves
// the units between it and the last key, not half the text, and nothing
// shares the text, so no key copies it. Those who need it whole (a save's
// conversion, the text area, the journal's first copy, the copy offered to
// the author) make it, once, where they need it.
class DraftState {
public:
    DraftState() = default;
    DraftState(std::optional<PublicationSession> session, PlumewayDraftDetails details)
        : session(std::move(session)), details(std::move(details))
    {
    }

    std::optional<PublicationSession> session; // none when no account is stored, or once it logged out
    PlumewayDraftDetails details;
    UnsavedStretch unsaved;

    const GapText &markdown() const { return markdown_; }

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
    void editText(const TextChange &change)
    {
        // What was handed out is an older text from now on.
        handedOut_ = QString();
        unsaved.apply(change, markdown_);
    }
    // The text last saved stays what it was: a replacement is compared with
    // it whole (a change of the text costs what the change weighs). The same
    // text again changes nothing.
    DraftChanges replaceText(QString replacement)
    {
        // The text area's echo of the text handed out to it is known without
        // comparing a long post's text with itself.
        if (replacement.isSharedWith(handedOut_) || markdown_.equals(replacement))
            return {};
        handedOut_ = QString();
        unsaved.replace(markdown_, replacement);
        markdown_ = GapText(replacement);
        DraftChanges changes;
        changes.text = true;
        return changes;
    }

    // The text whole, to be handed to the text area: kept while it is the
    // text held, so that its echo is known for what it is (see replaceText),
    // and handed out again as it is.
    QString handOut()
    {
        if (handedOut_.isNull())
            handedOut_ = markdown_.text();
        return handedOut_;
    }
    // What was handed out is kept only while another holds it too (a text
    // area still taking in a long post, which may push it back meanwhile):
    // alone, it would be a second copy of the text.
    void dropUnsharedHandOut()
    {
        if (handedOut_.isDetached())
            handedOut_ = QString();
    }

private:
    GapText markdown_;
    QString handedOut_;
};

} // namespace scrivo
