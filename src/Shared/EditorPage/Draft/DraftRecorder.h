#pragma once

#include "Model/DraftJournal.h"
#include "Text/GapText.h"
#include "Uplinks/Records/PlumewayDraft.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scrivo {

// Keeps one editor's text in the journal while the service does not have it:
// every change that leaves the editor different from what the service holds
// is handed to the journal (which writes it off the main thread), and the
// entry is settled once the editor holds again exactly what the service
// confirmed (the journal keeps its copy to write the next change against, and
// drops it when the recorder goes). The text goes over whole once, then as
// the editor's changes of it; a text the service holds goes over settled as
// soon as the editor has it (an opened post), so that even its first change
// is an edit. Main thread only; costs a handover per change, and a copy of
// the text only where the text goes over whole.
class DraftRecorder {
public:
    DraftRecorder(std::shared_ptr<DraftJournal> journal, std::string domain, std::int64_t authorID,
                  std::string key = DraftJournal::newKey());
    // The editor is gone: a settled entry goes, unsent text stays.
    ~DraftRecorder();
    DraftRecorder(const DraftRecorder &) = delete;
    DraftRecorder &operator=(const DraftRecorder &) = delete;

    // What was sent for the post and may be on the service (JournalEntry's
    // members of the same names; `createSentAt` is SentCreates' text).
    struct Sent {
        std::vector<std::string> digests;
        std::string createSentAt;
    };

    // The editor's state now. `unsent`: it differs from what the service
    // holds, whose draft_updated_at is `savedUpdatedAt`. The text is made
    // whole only when the journal has none to apply the changes to.
    void record(const PlumewayDraftDetails &details, const GapText &markdown, bool unsent,
                const std::string &savedUpdatedAt, const Sent &sent = {});
    // The editor's text changed by `change`: told of every change, in order,
    // before the record() of the state it leads to.
    void changed(const TextChange &change);
    // The editor's text was replaced as a whole: the next record() hands it
    // over whole.
    void textReplaced() { textHanded_ = false; }
    // Nothing of the post is left to save (it was deleted).
    void settle();

    const std::string &key() const { return key_; }

private:
    std::shared_ptr<DraftJournal> journal_;
    std::string domain_;
    std::int64_t authorID_;
    std::string key_;
    bool unsent_ = false;   // the journal holds unsent text of the key
    bool handed_ = false;   // the journal has heard of the key
    bool textHanded_ = false; // the journal holds the text the changes apply to
};

} // namespace scrivo
