/*
 * Tests that a window guarded by SaveBeforeQuit will not close while the editor store holds an
 * unsaved change. It lets that save finish and then closes by itself, and it asks the author what
 * to do when the save fails or is still running when the limit runs out. The fixture builds one
 * window and attaches the guard, with a virtual scheduler as its limit timer and a five-second
 * limit. It also loads a store for post 11. Each test sets routes on `fake`, types into the store,
 * and then checks the window's visibility, the guard's question box and the recorded draft
 * requests.
 */
#include "EditorStoreFixture.h"

#include "Shared/EditorPage/SaveBeforeQuit.h"

#include <QAbstractButton>
#include <QMessageBox>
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
        // The window is passed as the guard's first argument, and the fixture never deletes the
        // guard pointer. The five seconds here are the span that the slow-save test later advances
        // limitTimer by.
        guard = new SaveBeforeQuit(window.get(), SaveBeforeQuit::Options{limitTimer, std::chrono::seconds(5)});
        window->show();
        store = loadedStore(11);
    }

    void TearDown() override
    {
        // Teardown runs in reverse order of creation: the store goes first, then the window, then
        // the base fixture.
        store.reset();
        window.reset();
        EditorStoreTest::TearDown();
    }

    // Looks up a button in the guard's current question by its visible text and returns nullptr
    // when no text matches. The question must already exist, and callers assert the result before
    // clicking it.
    QAbstractButton *button(const QString &text) const
    {
        for (auto *candidate : guard->question()->buttons())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }

    // Virtual time only moves when a test calls advanceBy, so the five-second limit never runs out
    // on its own.
    std::shared_ptr<rx::VirtualScheduler> limitTimer = std::make_shared<rx::VirtualScheduler>();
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
    // close() returns false because the typed text is unsaved. The window stays visible until the
    // save lands and is then hidden with no further call.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(guard->isWaiting());
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));

    const auto requests = draftRequests();
    // The second recorded draft request must be the PUT carrying the text typed before quitting.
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
        // Every draft PUT now answers 500, so each save fails until the draft routes are added
        // back after the loop.
        fake.onPrefix("PUT", "/api/v1/drafts/", Reply::json(500, "{}"));
        // The window is shown again at the start of each case, because the quit-anyway case leaves
        // it hidden.
        window->show();
        type(*store, QString("Unsaved words: ") + c.name);
        EXPECT_FALSE(window->close());
        ASSERT_TRUE(waitFor([&] { return guard->question() != nullptr; }));
        EXPECT_EQ(guard->question()->text(), "Your latest changes could not be saved.");
        // Once the failure question is up, the guard is no longer waiting on a save.
        EXPECT_FALSE(guard->isWaiting());
        ASSERT_TRUE(button(c.choice));
        button(c.choice)->click();
        EXPECT_EQ(window->isVisible(), !c.closes);
        // Either choice keeps the typed text in the store and leaves it marked as unsaved.
        EXPECT_EQ(store->markdownBody(), QString("Unsaved words: ") + c.name);
        EXPECT_TRUE(store->hasUnsavedChanges());
        // The loop waits for the failed save to settle, then clears the errors from this intended
        // failure before the next case.
        ASSERT_TRUE(waitFor([&] { return !store->savingDraft(); }));
        errors.clear();
    }
    scrivo::testing::addDraftRoutes(fake);
}

TEST_F(SaveBeforeQuitTest, ASlowSaveIsSaidToBeUnderWayAndTheAuthorMayWaitForItOrQuit)
{
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "wait" : "quit anyway");
        auto gate = std::make_shared<Gate>();
        // Each PUT reply is held back until gate->open() is called, so the save stays in flight.
        fake.onPrefix("PUT", "/api/v1/drafts/",
                      [gate](const RecordedRequest &r) { return savedAnswer(r, 11).heldBy(gate); });
        window->show();
        type(*store, QString("Slowly saved: ") + (wait ? "wait" : "quit"));
        EXPECT_FALSE(window->close());
        // The test waits until the PUT has actually gone out, so that the limit runs out while the
        // save is still pending.
        ASSERT_TRUE(waitFor([&] { return draftRequests().back().method == "PUT"; }));
        // Advancing by exactly the limit given in SetUp is what brings up the "still being saved"
        // question.
        limitTimer->advanceBy(std::chrono::seconds(5));
        ASSERT_TRUE(guard->question());
        EXPECT_EQ(guard->question()->text(), "Your latest changes are still being saved.");
        EXPECT_TRUE(guard->isWaiting());
        ASSERT_TRUE(button(wait ? "Wait" : "Quit Anyway"));
        button(wait ? "Wait" : "Quit Anyway")->click();
        // "Wait" keeps the window visible, while "Quit Anyway" hides it at once.
        EXPECT_EQ(window->isVisible(), wait);
        gate->open();
        // Once the save has arrived, the window closes by itself.
        ASSERT_TRUE(waitFor([&] { return !store->savingDraft() && !store->hasUnsavedChanges(); }));
        // In both cases the window ends up hidden once the held save arrives, and the question has
        // been removed.
        ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
        EXPECT_FALSE(guard->question());
    }
}
