#include "support/EditorStoreFixture.h"
#include "support/StandInLeavingQuestion.h"

#include "Shared/EditorPage/Draft/JournalHealth.h"
#include "Shared/Leaving/SaveBeforeQuit.h"

#include <QScopeGuard>
#include <QWidget>

#include <atomic>

using namespace scrivo;
using namespace scrivo::test;

namespace {

// A main window with the guard, and one open editor whose post is saved.
class SaveBeforeQuitTest : public EditorStoreTest {
protected:
    void SetUp() override
    {
        EditorStoreTest::SetUp();
        window = std::make_unique<QWidget>();
        guard = new SaveBeforeQuit(window.get(), SaveBeforeQuit::Options{limitTimer, leavingLimit, question});
        window->show();
        store = loadedStore(11);
    }

    void TearDown() override
    {
        store.reset();
        window.reset();
        EditorStoreTest::TearDown();
    }

    // Saves fail from now on: answered with 500, or held (never answered
    // before the returned gate opens).
    std::shared_ptr<Gate> failSaves(bool answered)
    {
        auto gate = std::make_shared<Gate>();
        fake.onPrefix("PUT", "/api/v1/drafts/", [gate, answered](const RecordedRequest &) {
            auto failure = Reply::json(500, "{}");
            return answered ? failure : failure.heldBy(gate);
        });
        return gate;
    }

    std::shared_ptr<rx::VirtualScheduler> limitTimer = std::make_shared<rx::VirtualScheduler>();
    std::shared_ptr<StandInLeavingQuestion> question = std::make_shared<StandInLeavingQuestion>();
    std::unique_ptr<QWidget> window;
    SaveBeforeQuit *guard = nullptr;
    std::shared_ptr<EditorPageStore> store;
};

} // namespace

TEST_F(SaveBeforeQuitTest, WithNothingPendingTheWindowClosesAtOnce)
{
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SaveBeforeQuitTest, APendingChangeIsSavedBeforeTheWindowCloses)
{
    type(*store, "Typed just before quitting");
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(guard->isWaiting());
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));

    const auto requests = draftRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(Json::parse(requests[1].body)["draft_body"], documentOf("Typed just before quitting"));
}

TEST_F(SaveBeforeQuitTest, WhenTheSaveFailsTheAuthorChooses)
{
    struct Case {
        const char *name;
        const char *choice;
        bool closes;
    };
    const Case cases[] = {
        {"failure, stay", "Stay", false},
        {"failure, quit anyway", "Quit Anyway", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.onPrefix("PUT", "/api/v1/drafts/", Reply::json(500, "{}"));
        window->show();
        type(*store, QString("Unsaved words: ") + c.name);
        EXPECT_FALSE(window->close());
        ASSERT_TRUE(waitFor([&] { return question->isOpen(); }));
        EXPECT_EQ(question->asked->text, "Your latest changes could not be saved.");
        EXPECT_EQ(question->asked->leave, "Quit Anyway");
        EXPECT_FALSE(question->asked->slow);
        EXPECT_FALSE(guard->isWaiting());
        question->answer(c.choice);
        EXPECT_EQ(window->isVisible(), !c.closes);
        EXPECT_EQ(store->markdownBody(), QString("Unsaved words: ") + c.name);
        EXPECT_TRUE(store->hasUnsavedChanges());
        ASSERT_TRUE(waitFor([&] { return !store->savingDraft(); }));
        errors.clear();
    }
    scrivo::testing::addDraftRoutes(fake);
}

// Where this computer keeps nothing (no journal), the question does not say
// the text is kept: it says why it is not, and that quitting loses it.
TEST_F(SaveBeforeQuitTest, WithoutTheJournalTheQuestionSaysQuittingLosesTheText)
{
    auto &health = JournalHealth::instance();
    health.setUnavailable(PlatformError{"sqlite", 14, "unable to open database file"});
    const auto healed = qScopeGuard([&] {
        health.setWriteProblem(std::nullopt);
        (void)waitFor([&] { return !health.problem(); });
    });
    fake.onPrefix("PUT", "/api/v1/drafts/", Reply::json(500, "{}"));
    type(*store, "Words only this window holds");
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(waitFor([&] { return question->isOpen(); }));
    const QString said = question->asked->informativeText;
    EXPECT_TRUE(said.startsWith(*health.problem())) << said.toStdString();
    EXPECT_TRUE(said.contains("If you quit now, they are lost.")) << said.toStdString();
    EXPECT_FALSE(said.contains("kept on this computer and saved")) << said.toStdString();
    question->answer("Stay");
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitFor([&] { return !store->savingDraft(); }));
    errors.clear();
    scrivo::testing::addDraftRoutes(fake);
}

// The author may type on while the window waits for the saves, also in an
// editor that had nothing on its way when the wait began: that text is saved
// in turn before the window closes.
TEST_F(SaveBeforeQuitTest, TextTypedDuringTheWaitIsSavedInTurnBeforeTheWindowCloses)
{
    auto gate = std::make_shared<Gate>();
    const auto release = qScopeGuard([gate] { gate->open(); });
    auto other = loadedStore(12);
    fake.on("PUT", "/api/v1/drafts/12", [gate](const RecordedRequest &r) { return savedAnswer(r, 12).heldBy(gate); });
    type(*other, "Typed in the other post");
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(waitFor([&] { return draftRequests().back().method == "PUT"; }));
    type(*store, "Typed in this post while the window waited");
    gate->open();
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
    const auto requests = draftRequests();
    EXPECT_EQ(requests.back().path, "/api/v1/drafts/11");
    EXPECT_EQ(Json::parse(requests.back().body)["draft_body"],
              documentOf("Typed in this post while the window waited"));
    EXPECT_FALSE(store->hasUnsavedChanges());
    EXPECT_FALSE(other->hasUnsavedChanges());
    EXPECT_FALSE(question->isOpen());
}

TEST_F(SaveBeforeQuitTest, ASlowSaveIsSaidToBeUnderWayAndTheAuthorMayWaitForItOrQuit)
{
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "wait" : "quit anyway");
        auto gate = std::make_shared<Gate>();
        fake.onPrefix("PUT", "/api/v1/drafts/",
                      [gate](const RecordedRequest &r) { return savedAnswer(r, 11).heldBy(gate); });
        window->show();
        type(*store, QString("Slowly saved: ") + (wait ? "wait" : "quit"));
        EXPECT_FALSE(window->close());
        ASSERT_TRUE(waitFor([&] { return draftRequests().back().method == "PUT"; }));
        limitTimer->advanceBy(leavingLimit);
        ASSERT_TRUE(question->isOpen());
        EXPECT_EQ(question->asked->text, "Your latest changes are still being saved.");
        EXPECT_TRUE(question->asked->slow);
        EXPECT_TRUE(guard->isWaiting());
        question->answer(wait ? "Wait" : "Quit Anyway");
        EXPECT_EQ(window->isVisible(), wait);
        gate->open();
        // Once the save has arrived, the window closes by itself.
        ASSERT_TRUE(waitFor([&] { return !store->savingDraft() && !store->hasUnsavedChanges(); }));
        ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
        EXPECT_FALSE(question->isOpen());
    }
}

// A signal to end or the session's end: the same wait for the save, and then
// the window goes whatever came of it, with nobody asked (the journal keeps
// what did not reach the service).
TEST_F(SaveBeforeQuitTest, ToldToEndItSavesThenEndsWithoutAsking)
{
    struct Case {
        const char *name;
        bool answered;       // the service answers (with a failure) rather than not at all
        bool questionFirst;  // the author had quit already and is being asked
    };
    const Case cases[] = {
        {"failure", true, false},
        {"time out", false, false},
        {"over the open question", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto gate = failSaves(c.answered);
        auto endingWindow = std::make_unique<QWidget>();
        auto asked = std::make_shared<StandInLeavingQuestion>();
        auto *ending =
            new SaveBeforeQuit(endingWindow.get(), SaveBeforeQuit::Options{limitTimer, leavingLimit, asked});
        endingWindow->show();
        type(*store, QString("Unsaved words: ") + c.name);
        if (c.questionFirst) {
            EXPECT_FALSE(endingWindow->close());
            ASSERT_TRUE(waitFor([&] { return asked->isOpen(); }));
        }
        const auto before = draftRequests().size();
        ending->quitWithoutAsking();
        EXPECT_TRUE(endingWindow->isVisible()) << "it ends only once the save has had its chance";
        ASSERT_TRUE(waitFor([&] { return draftRequests().size() > before; }));
        if (!c.answered)
            limitTimer->advanceBy(leavingLimit);
        ASSERT_TRUE(waitFor([&] { return !endingWindow->isVisible(); }));
        EXPECT_FALSE(asked->isOpen());
        gate->open();
        ASSERT_TRUE(waitFor([&] { return !store->savingDraft(); }));
        // What failed stays for the next pause, as in every editor.
        EXPECT_TRUE(store->hasUnsavedChanges());
        endingWindow.reset();
        errors.clear();
        scrivo::testing::addDraftRoutes(fake);
        store->savePendingNow({});
        ASSERT_TRUE(waitFor([&] { return !store->hasUnsavedChanges(); }));
    }
}
