/*
 * Exercises DraftSaving with its autosave, with the fixture standing in for the editor. The Draft
 * accessors hand out the fixture's details and Markdown, and its callbacks record replace,
 * journal, status and saved events in order. Saves are triggered through typeAndSave, which marks
 * a change and asks the autosave to save at once. Conflicts are set up by changing post 11 on the
 * fake service first. The tests then check how keepMine, takeTheirs and saveAsNewPost resolve a
 * conflict and when the autosave's conflict suspension is lifted.
 */
#include "support/EditorStoreFixture.h"

#include "Reactive/MainScheduler.h"
#include "Shared/EditorPage/DraftSaving.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace scrivo;
using namespace scrivo::test;

namespace {

using Details = PlumewayDraftDetails;

// The saving side of a draft without an editor or a store: the test holds
// the draft's text, and its autosave runs the saves on a virtual pause,
// against post 11 of the fake service, which keeps what is saved to it.
class DraftSavingTest : public EditorStoreTest {
protected:
    void SetUp() override
    {
        EditorStoreTest::SetUp();
        post.serveOn(fake, 11);
        post.listOn(fake);
        live = *currentAccount->session();
        EditorPageOptions options;
        options.editorQueue = EditorPageStore::editorBackgroundScheduler();
        options.convert = &MarkdownTransformer::markdownToJSON;
        // The autosave is made before saving exists but only calls it when a save runs. Its 3 s
        // pause runs on the virtual pause scheduler, so time passes only when a test advances it.
        autosave = DraftAutosave::create(pause, std::chrono::seconds(3), [this](DraftAutosave::Done done) {
            saving->start(live, std::move(done), owner);
        });
        saving = std::make_unique<DraftSaving>(
            rx::mainScheduler(), options, autosave, false, details,
            DraftSaving::Draft{[this]() -> Details & { return details; }, [this]() -> const QString & { return markdown; },
                               [this](Details replaced) {
                                   details = std::move(replaced);
                                   events.push_back("replace");
                               },
                               [this](bool unsent) { events.push_back(unsent ? "journal unsent" : "journal sent"); },
                               [this] { events.push_back("status"); },
                               [this](const Details &record) { events.push_back("saved " + std::to_string(record.id)); }});
        // Post 11 as read now.
        details = Details::fromJson(post.current());
        markdown = "Hello\n";
        saving->loaded(details, markdown, false);
    }

    // The author typed `text`; it is saved at once. Whether it reached the service.
    bool typeAndSave(const QString &text)
    {
        // markdown is set before textChanged because the Draft accessor reads it from here.
        // saveNow skips the 3 s pause, and a timeout counts as not saved.
        markdown = text;
        saving->textChanged(text);
        autosave->changed();
        auto ended = std::make_shared<std::optional<bool>>();
        autosave->saveNow([ended](bool saved) { *ended = saved; });
        EXPECT_TRUE(waitFor([&] { return ended->has_value(); }));
        return ended->value_or(false);
    }

    std::string version() const { return post.current()["draft_updated_at"].get<std::string>(); }
    bool postHolds(const std::string &markdown) const
    {
        return post.current()["draft_body"] == documentOf(markdown);
    }

    ServicePost post{11};
    PublicationSession live;
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    Details details;
    QString markdown;
    std::vector<std::string> events;
    std::shared_ptr<DraftAutosave> autosave;
    std::unique_ptr<DraftSaving> saving;
};

} // namespace

TEST_F(DraftSavingTest, AConfirmedSaveIsMergedIntoTheDraftBeforeItIsAnnouncedAndBecomesTheSavedSide)
{
    EXPECT_FALSE(saving->differsFromSaved()) << "what was read is what the service holds";
    ASSERT_TRUE(typeAndSave("Changed\n"));
    EXPECT_TRUE(postHolds("Changed\n"));
    // The journal hears of the send before it goes; the draft holds the
    // answer before anyone hears of the save; the entry is settled last.
    EXPECT_EQ(events, (std::vector<std::string>{"journal unsent", "replace", "saved 11", "journal sent"}));
    // After a save, the draft and the journal both build on the version the service now shows.
    EXPECT_EQ(details.draftUpdatedAt, version());
    EXPECT_EQ(saving->journalBase(), version());
    EXPECT_FALSE(saving->differsFromSaved());
    EXPECT_FALSE(saving->stopped());
}

TEST_F(DraftSavingTest, APostChangedElsewhereStopsSavingUntilKeepMineWritesOverThatVersion)
{
    const std::string read = version();
    post.changeElsewhere("Theirs\n");
    const std::string theirs = version();
    EXPECT_FALSE(typeAndSave("Mine\n"));
    ASSERT_TRUE(saving->conflict());
    EXPECT_EQ(saving->conflict()->draftUpdatedAt, theirs);
    EXPECT_EQ(saving->whyStopped(), SaveStatus::conflictReason());
    EXPECT_TRUE(autosave->isSuspendedFor(DraftAutosave::Suspension::conflict));
    EXPECT_TRUE(postHolds("Theirs\n")) << "nothing is sent over their version";
    EXPECT_EQ(saving->journalBase(), read);

    // keepMine rebases the journal on their version and lifts the suspension, so the autosave
    // writes the text over it with no further call from the test.
    saving->keepMine();
    EXPECT_FALSE(saving->conflict());
    EXPECT_EQ(saving->journalBase(), theirs) << "the text now builds on their version";
    ASSERT_TRUE(waitFor([&] { return postHolds("Mine\n"); }));
    ASSERT_TRUE(waitFor([&] { return !saving->differsFromSaved(); }));
    EXPECT_EQ(saving->journalBase(), version());
    EXPECT_FALSE(autosave->isSuspended());
}

TEST_F(DraftSavingTest, TakeTheirsKeepsSavingStoppedUntilTheirVersionIsRead)
{
    post.changeElsewhere("Theirs\n");
    EXPECT_FALSE(typeAndSave("Mine\n"));
    // takeTheirs clears the conflict at once but leaves the suspension in place, so even after a
    // minute of virtual pause no save has started.
    ASSERT_TRUE(saving->takeTheirs());
    EXPECT_FALSE(saving->conflict());
    EXPECT_FALSE(saving->whyStopped());
    EXPECT_TRUE(autosave->isSuspendedFor(DraftAutosave::Suspension::conflict))
        << "nothing of the author's text goes over their version before the draft holds it";
    EXPECT_FALSE(saving->takeTheirs()) << "no conflict is left to give up";
    pause->advanceBy(std::chrono::minutes(1));
    EXPECT_FALSE(autosave->isSaving());
}

TEST_F(DraftSavingTest, SaveAsNewPostCreatesAPostOfItsOwnAndLeavesTheChangedOneAsItIs)
{
    post.changeElsewhere("Theirs\n");
    EXPECT_FALSE(typeAndSave("Mine\n"));
    ASSERT_TRUE(saving->stopped());
    events.clear();
    // The draft's id drops to -1 at once, so the next save is a create. The fake answers it with
    // id 500, and post 11 keeps the other program's text.
    saving->saveAsNewPost();
    EXPECT_EQ(details.id, -1);
    EXPECT_FALSE(saving->stopped());
    EXPECT_TRUE(saving->differsFromSaved()) << "nothing of the new post is on the service";
    ASSERT_TRUE(waitFor([&] { return details.id == 500; }));
    EXPECT_FALSE(saving->differsFromSaved());
    const auto created = draftRequests().back();
    EXPECT_EQ(created.method, "POST");
    EXPECT_EQ(Json::parse(created.body)["draft_body"], documentOf("Mine\n"));
    EXPECT_TRUE(postHolds("Theirs\n"));
    EXPECT_EQ(events.front(), "replace");
    EXPECT_EQ(events.back(), "journal sent");
}
