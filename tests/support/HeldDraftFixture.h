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
// the draft's details and text and notes what the two ask of it in `events`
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
        saving = std::make_unique<DraftSaving>(
            rx::mainScheduler(), options, false, details,
            DraftSaving::Draft{[this]() -> const std::optional<PublicationSession> & { return live; },
                               [this]() -> Details & { return details; },
                               [this]() -> const QString & { return markdown; },
                               [this](Details replaced) {
                                   details = std::move(replaced);
                                   events.push_back("replace");
                               },
                               [this](bool unsent) { events.push_back(unsent ? "journal unsent" : "journal sent"); },
                               [this] { ++statusChanges; },
                               [this](const Details &record) {
                                   events.push_back("saved " + std::to_string(record.id));
                               }},
            owner);
        autosave = saving->autosave();
        opening = std::make_unique<DraftOpening>(
            options.editorQueue, rx::mainScheduler(), pause, options.attemptLimit, *saving, autosave,
            DraftOpening::Draft{[this](Details taken, QString text) {
                                    details = std::move(taken);
                                    markdown = std::move(text);
                                    events.push_back("take");
                                },
                                [this](const QString &shown, bool again) {
                                    events.push_back(again ? "show again" : "show");
                                },
                                [this] { ++statusChanges; }});
    }

    std::string version() const { return post.current()["draft_updated_at"].get<std::string>(); }
    bool postHolds(const std::string &text) const { return post.current()["draft_body"] == documentOf(text); }

    ServicePost post{11};
    std::optional<PublicationSession> live;
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    Details details;
    QString markdown;
    std::vector<std::string> events;
    int statusChanges = 0;
    std::shared_ptr<DraftAutosave> autosave;
    std::unique_ptr<DraftSaving> saving;
    std::unique_ptr<DraftOpening> opening;
};

} // namespace scrivo::test
