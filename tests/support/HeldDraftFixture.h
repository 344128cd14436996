#pragma once

#include "support/EditorStoreFixture.h"

#include "Reactive/MainScheduler.h"
#include "Shared/EditorPage/Draft/DraftOpening.h"
#include "Shared/EditorPage/Draft/DraftSaving.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scrivo::test {

// A draft's saving and opening without an editor or a store: the test holds
// the draft's state and notes what the two say they changed in `events`
// (changes of what the save status is made of are only counted);
// the autosave runs the saves on the virtual pause, against post 11 of the
// fake service, which keeps what is saved to it.
class HeldDraftTest : public EditorStoreTest {
protected:
    using Details = PlumewayDraftDetails;

    void SetUp() override
    {
        EditorStoreTest::SetUp();
        post.serveOn(fake, 11);
        post.listOn(fake);
        live = currentAccount->session();
        EditorPageOptions options;
        options.editorQueue = EditorPageOptions::editorBackgroundScheduler();
        options.convert = &MarkdownTransformer::markdownToJSON;
        options.pauseTimer = pause;
        saving = std::make_unique<DraftSaving>(rx::mainScheduler(), options, false, details, draft, owner);
        autosave = saving->autosave();
        opening = std::make_unique<DraftOpening>(options.editorQueue, rx::mainScheduler(), pause,
                                                 options.attemptLimit, *saving, autosave, draft);
        QObject::connect(saving.get(), &DraftSaving::changed, [this](const DraftChanges &changes) { note(changes); });
        QObject::connect(opening.get(), &DraftOpening::changed, [this](const DraftChanges &changes) { note(changes); });
    }

    // Notes what a call or the end of a save or a read changed, as the
    // draft would tell it.
    void note(const DraftChanges &changes)
    {
        if (changes.text)
            events.push_back("take");
        else if (changes.details)
            events.push_back("replace");
        if (changes.saved)
            events.push_back("saved " + std::to_string(changes.saved->id));
        if (changes.shown)
            events.push_back(*changes.shown ? "show again" : "show");
        if (changes.journal)
            events.push_back(*changes.journal ? "journal unsent" : "journal sent");
        if (changes.status)
            ++statusChanges;
    }

    std::string version() const { return post.current()["draft_updated_at"].get<std::string>(); }
    bool postHolds(const std::string &text) const { return post.current()["draft_body"] == documentOf(text); }

    ServicePost post{11};
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    // The draft's state the two are lent, and its parts by name.
    DraftState draft;
    std::optional<PublicationSession> &live = draft.session;
    Details &details = draft.details;
    // Changed through the draft's own calls only (replaceText, editText).
    const GapText &markdown = draft.markdown();
    std::vector<std::string> events;
    int statusChanges = 0;
    std::shared_ptr<DraftAutosave> autosave;
    std::unique_ptr<DraftSaving> saving;
    std::unique_ptr<DraftOpening> opening;
};

} // namespace scrivo::test
