/*
 * Checks how the main layout's detail column trades its placeholder for an editor as posts are
 * opened and closed through OpenPost, with a fake drafts service serving posts 77 and 78. The
 * fixture shows a MainLayout built over an AppViewModel and an OpenPost that share the context and
 * current account, with a bare widget as the middle column. Tests call open and close on
 * layout->post(), wait until the editor shows the wanted draft and has left read-only, and count
 * the PUTs the service received to see what was saved. A test may route every save under the
 * drafts path to one reply of its choosing.
 */
#include "support/EditorPageFixture.h"

#include "Shared/App/AppViewModel.h"
#include "Shared/App/MainLayout.h"
#include "Shared/App/NoPostSelected.h"
#include "Shared/App/OpenPost.h"
#include "Shared/EditorPage/EditorToolbar.h"
#include "Shared/EditorPage/SaveProblemBar.h"
#include "Shared/PublishPage/PublishSettingsPageStore.h"
#include "Shared/PublishPage/PublishSettingsPageView.h"
#include "Shared/PublishPage/PublishSettingsPageViewContent.h"
#include "Shared/PublishPage/PublishSheet.h"
#include "Shared/Views/BusyButton.h"

#include <QPushButton>
#include <atomic>
#include <QSignalSpy>
#include <QToolButton>

using namespace scrivo;
using namespace scrivo::test;

namespace {

// The main window's columns, with an empty middle column, against the fake
// service; posts are opened as the drafts list opens them.
class MainLayoutEditorTest : public EditorStoreTest {
protected:
    void SetUp() override
    {
        EditorStoreTest::SetUp();
        // The editor must show this markdown once loaded, e.g. "First post\n" for 77; tests that
        // type append to it.
        fake.on("GET", "/api/v1/drafts/77", Reply::json(200, postWithText(77, "First post\n").dump()));
        fake.on("GET", "/api/v1/drafts/78", Reply::json(200, postWithText(78, "Second post\n").dump()));
        appVM = AppViewModel::create(shared().context);
        openPost = std::make_unique<OpenPost>(shared().context, shared().currentAccount, appVM->errorHandler());
        // The factory returns a plain widget parented to the layout, so the middle column loads
        // nothing and sends no requests of its own.
        layout = std::make_unique<MainLayout>(shared(), *appVM, *openPost, [](const SharedState &, ErrorHandler, QWidget *parent) {
            return new QWidget(parent);
        });
        layout->resize(1200, 700);
        layout->show();
        // Typing helpers and focus need an active, exposed window; if it is never exposed, the
        // ASSERT ends SetUp and gtest skips the test body.
        QApplication::setActiveWindow(layout.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(layout.get()));
    }

    void TearDown() override
    {
        // The layout was built on *openPost and *appVM, so it is destroyed first; both go before
        // the base fixture tears down.
        layout.reset();
        openPost.reset();
        EditorStoreTest::TearDown();
    }

    bool waitForLoaded(std::int64_t id)
    {
        // False when waitFor times out; a page on another post, or one still read-only, does not
        // count as loaded.
        return waitFor([&] {
            auto *page = layout->editorPage();
            return page && page->draftID() == id && !page->readOnly();
        });
    }

    std::size_t puts() const
    {
        std::size_t count = 0;
        for (auto &request : draftRequests())
            count += request.method == "PUT";
        return count;
    }

    // Saves answered with `saveReply`; post 77 opened, `typed` added to its
    // text, then post 78 asked for. The editor of 77, or null when it did not load.
    EditorPageView *typeIn77ThenAskFor78(Reply saveReply, const QString &typed)
    {
        // Every save, of whichever post, gets this one reply.
        fake.onPrefix("PUT", "/api/v1/drafts/", std::move(saveReply));
        layout->post().open(77);
        if (!waitForLoaded(77))
            return nullptr;
        // The page is taken before 78 is asked for, since that request may replace
        // layout->editorPage(); the caller goes on watching 77's editor through it, or gets null
        // if 77 never loaded.
        typeAtEnd(*layout->editorPage(), typed);
        auto *page = layout->editorPage();
        layout->post().open(78);
        return page;
    }

    std::shared_ptr<AppViewModel> appVM;
    std::unique_ptr<OpenPost> openPost;
    std::unique_ptr<MainLayout> layout;
};

} // namespace

TEST_F(MainLayoutEditorTest, APostOpensInTheDetailColumnInPlaceOfThePlaceholder)
{
    // Nothing is open yet: no store, and the placeholder fills the column.
    EXPECT_EQ(layout->post().store(), nullptr);
    EXPECT_TRUE(layout->placeholder()->isVisible());

    layout->post().open(77);
    ASSERT_TRUE(waitForLoaded(77));
    EXPECT_FALSE(layout->placeholder()->isVisible());
    EXPECT_TRUE(layout->editorPage()->isVisible());
    ASSERT_NE(layout->post().store(), nullptr);
    EXPECT_EQ(layout->post().store()->draftDetails().id, 77);
    EXPECT_EQ(layout->editorPage()->textArea()->markdown(), "First post\n");

    // Nothing pending: the next post replaces it at once, with a store of its own.
    auto *first = layout->post().store();
    // No ID opens a new post: an editor without a draft ID, over a store whose details carry -1.
    layout->post().open(std::nullopt);
    ASSERT_NE(layout->editorPage(), nullptr);
    EXPECT_FALSE(layout->editorPage()->draftID());
    EXPECT_NE(layout->post().store(), first);
    EXPECT_EQ(layout->post().store()->draftDetails().id, -1);

    // Closing drops the store and brings the placeholder back.
    layout->post().close();
    EXPECT_EQ(layout->post().store(), nullptr);
    EXPECT_TRUE(layout->placeholder()->isVisible());
}

TEST_F(MainLayoutEditorTest, AnEditorWithUnsavedTextGoesOnlyOnceItsTextIsOnTheService)
{
    QSignalSpy changed(&layout->post(), &OpenPost::postSaved);
    layout->post().open(77);
    ASSERT_TRUE(waitForLoaded(77));
    typeAtEnd(*layout->editorPage(), " and more");
    auto *page = layout->editorPage();

    // Asked twice while the save runs: the latest wins.
    layout->post().open(77);
    // Right after a repeat request for 77, 78 is asked for; the old editor stays until its pending
    // text is on the service, then 78 replaces it.
    layout->post().open(78);
    EXPECT_EQ(layout->editorPage(), page);
    ASSERT_TRUE(waitForLoaded(78));
    ASSERT_EQ(puts(), 1u);
    for (auto &request : draftRequests())
        if (request.method == "PUT") {
            // Text typed at the end lands before the trailing newline: "First post\n" plus " and
            // more" is saved as "First post and more\n".
            EXPECT_EQ(Json::parse(request.body)["draft_body"], documentOf("First post and more\n"));
        }
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(layout->editorPage()->textArea()->markdown(), "Second post\n");
}

TEST_F(MainLayoutEditorTest, AnEditorWhoseSaveFailsStaysOpenWithItsText)
{
    auto *page = typeIn77ThenAskFor78(Reply::json(500, R"({"error":"down"})"), " kept");
    ASSERT_TRUE(page);
    // A 500 ends in notSaved, and the editor with unsaved text stays in place of 78.
    ASSERT_TRUE(waitFor([&] { return page->store()->saveStatus().state == SaveStatus::State::notSaved; }));
    // Said in the editor, with no alert over the window.
    EXPECT_EQ(page->store()->saveStatus().reason, "The service failed (500).");
    EXPECT_FALSE(appVM->hasError());
    ASSERT_TRUE(answersHandled());
    EXPECT_EQ(layout->editorPage(), page);
    EXPECT_EQ(page->textArea()->markdown(), "First post kept\n");
    EXPECT_TRUE(page->store()->hasUnsavedChanges());

    // Once the service takes it again, the editor can go.
    fake.onPrefix("PUT", "/api/v1/drafts/",
                  [](const RecordedRequest &request) { return savedAnswer(request, 77); });
    // With saves now answered as post 77, close can finish; it is waited for because the pending
    // text is saved before the store goes.
    layout->post().close();
    ASSERT_TRUE(waitFor([&] { return layout->post().store() == nullptr; }));
    EXPECT_TRUE(layout->placeholder()->isVisible());
}

TEST_F(MainLayoutEditorTest, APostTheServiceRefusesForGoodNeverHoldsUpLeavingIt)
{
    auto *page = typeIn77ThenAskFor78(Reply::json(404, R"({"error":"gone"})"), " into a deleted post");
    ASSERT_TRUE(page);
    // The save meets the post gone: said in words, and the post asked for opens.
    ASSERT_TRUE(waitForLoaded(78));
    EXPECT_NE(layout->editorPage(), page);
    EXPECT_FALSE(appVM->hasError());

    // So does closing and logging out's road: the refusal comes at once.
    typeAtEnd(*layout->editorPage(), " also refused");
    // An empty callback: the outcome is read from the save status instead.
    layout->editorPage()->store()->savePendingNow({});
    ASSERT_TRUE(waitFor(
        [&] { return layout->editorPage()->store()->saveStatus().state == SaveStatus::State::refused; }));
    // A refused post offers saving its text as a new post in the problem bar.
    EXPECT_EQ(layout->editorPage()->problemBar()->saveAsNewButton()->isVisible(), true);
    layout->post().close();
    ASSERT_TRUE(waitFor([&] { return layout->post().store() == nullptr; }));
    EXPECT_TRUE(layout->placeholder()->isVisible());
}

TEST_F(MainLayoutEditorTest, EverySaveOfTheOpenEditorIsAnnouncedWithItsAnswerAndAFailedOneIsNot)
{
    QSignalSpy changed(&layout->post(), &OpenPost::postChanged);
    std::vector<std::int64_t> saved;
    QObject::connect(&layout->post(), &OpenPost::postSaved,
                     [&](const PlumewayDraftDetails &record) { saved.push_back(record.id); });
    layout->post().open(77);
    ASSERT_TRUE(waitForLoaded(77));
    EXPECT_TRUE(saved.empty());
    // The reply handler holds its own share of this atomic flag, so flipping it between rounds
    // changes the next reply without routing PUTs again.
    auto down = std::make_shared<std::atomic<bool>>(true);
    fake.onPrefix("PUT", "/api/v1/drafts/", [down](const RecordedRequest &r) {
        return *down ? Reply::json(503, "{}") : savedAnswer(r, 77);
    });
    // The failing round comes first, so saved must still be empty after it and hold one ID after
    // the successful round.
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "failed" : "saved");
        *down = fails;
        typeAtEnd(*layout->editorPage(), "!");
        std::optional<bool> ended;
        layout->post().store()->savePendingNow([&](bool ok) { ended = ok; });
        ASSERT_TRUE(waitFor([&] { return ended.has_value(); }));
        EXPECT_EQ(*ended, !fails);
        EXPECT_EQ(saved.size(), fails ? 0u : 1u);
    }
    EXPECT_EQ(saved, std::vector<std::int64_t>{77});
    EXPECT_EQ(changed.count(), 0) << "nothing asks for the list again";
}

TEST_F(MainLayoutEditorTest, ADeletedPostLeavesThePlaceholder)
{
    QSignalSpy changed(&layout->post(), &OpenPost::postChanged);
    layout->post().open(77);
    ASSERT_TRUE(waitForLoaded(77));
    // Emitted by hand, as the editor would after a delete; the layout reacts at once, with no
    // wait.
    emit layout->editorPage()->postDeleted();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(layout->post().store(), nullptr);
    EXPECT_TRUE(layout->placeholder()->isVisible());
}

TEST_F(MainLayoutEditorTest, PublishingTheOpenPostIsAnnounced)
{
    layout->post().open(77);
    ASSERT_TRUE(waitForLoaded(77));
    QSignalSpy changed(&layout->post(), &OpenPost::postChanged);
    // From the editor's toolbar to the publish sheet, whose own publish button is then pressed;
    // the test waits until the store stops publishing.
    layout->editorPage()->toolbar()->publishButton()->click();
    ASSERT_TRUE(waitFor([&] { return layout->editorPage()->publishSheet() != nullptr; }));
    auto *sheet = layout->editorPage()->publishSheet();
    auto *content = sheet->page()->content();
    content->publishButton()->click();
    ASSERT_TRUE(waitFor([&] { return !content->store()->publishingDraft(); }));
    EXPECT_TRUE(sheet->page()->publishOverlayVisible());
    // One postChanged for the publish, and the open store now sees the post as published.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(layout->post().store()->draftDetails().isPublished);
}
