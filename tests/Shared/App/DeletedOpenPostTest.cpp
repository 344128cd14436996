/*
 * Drives the main window's columns against a fake drafts service to see what becomes of an open
 * post that is deleted, refused deletion, closed, or lost to a log-out. SetUp registers handlers
 * that share the fixture's posts, deleted set and gates under one mutex, because the fake answers
 * on its own threads. A test holds loads or deletes behind a Gate, acts in the window, then opens
 * the gates in the order it wants the answers to arrive. Helpers then check focus, the count of
 * PUT and DELETE requests, and that no alert was raised. TearDown opens any held gate before the
 * layout goes.
 */
#include "support/EditorPageFixture.h"

#include "Shared/AccountPage/AccountDetailsView.h"
#include "Shared/AccountPage/AccountPageView.h"
#include "Shared/AccountPage/LoginFormView.h"
#include "Shared/AccountPage/LoginView.h"
#include "Shared/App/AppViewModel.h"
#include "Shared/App/MainLayout.h"
#include "Shared/App/NoPostSelected.h"
#include "Shared/App/OpenPost.h"
#include "Shared/DraftsPage/DraftListModel.h"
#include "Shared/DraftsPage/DraftsPageStore.h"
#include "Shared/DraftsPage/DraftsPageView.h"
#include "Shared/EditorPage/Draft/OpenDrafts.h"
#include "Shared/EditorPage/DraftSettingsView.h"
#include "Shared/EditorPage/EditorToolbar.h"
#include "Shared/Views/BusyButton.h"

#include <QAbstractButton>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <map>
#include <mutex>
#include <set>

using namespace scrivo;
using namespace scrivo::test;

namespace {

// Prefix of the routes for a single post; idOf cuts exactly its length off a path.
constexpr const char *draftPath = "/api/v1/drafts/";

// "/api/v1/drafts/12" gives 12; std::stoll throws if what follows the prefix does not start with a
// number.
std::int64_t idOf(const RecordedRequest &request) { return std::stoll(request.path.substr(std::strlen(draftPath))); }

// The main window's columns with the real drafts list, against a fake service
// that remembers what it deleted: a save of a deleted post gets 404, as the
// service answers it.
class DeletedOpenPostTest : public EditorStoreTest {
protected:
    void SetUp() override
    {
        EditorStoreTest::SetUp();
        // Three posts with the same text; the GET handler answers from this map with posts.at, so
        // an id outside 11, 12 and 13 would throw there.
        for (std::int64_t id : {11, 12, 13})
            posts[id] = postWithText(id, "Text of the post\n").dump();
        // The list leaves out deleted ids, so a reload after a delete shows its row gone.
        fake.on("GET", "/api/v1/drafts", [this](const RecordedRequest &) {
            std::lock_guard lock(mutex);
            auto rows = Json::array();
            for (std::int64_t id : {11, 12, 13})
                if (!deleted.contains(id)) {
                    // Each at its own time, so that the list's order is one.
                    auto row = scrivo::testing::sampleDraftRow(id);
                    // Days 3, 4 and 5 for ids 11, 12 and 13 (11 % 9 + 1 = 3), one digit each, so
                    // the "0" before them stays a valid two-digit day.
                    row["draft_updated_at"] = "2024-04-0" + std::to_string(id % 9 + 1) + "T10:20:30.123Z";
                    rows.push_back(row);
                }
            return Reply::json(200, rows.dump());
        });
        fake.onPrefix("GET", draftPath, [this](const RecordedRequest &request) {
            // A held open is answered from what the service holds once it
            // goes on (the test opens the gate at the latest when it ends).
            std::shared_ptr<Gate> gate;
            {
                std::lock_guard lock(mutex);
                // The gate is copied under the lock and waited on outside it, so holdLoads,
                // wasDeleted and the other handlers can still take the mutex while a load is held.
                gate = loadGate;
            }
            if (gate)
                gate->wait([] { return false; });
            std::lock_guard lock(mutex);
            // Deletion is checked only after the wait, so a delete recorded while the load was
            // held turns this answer into 404.
            if (deleted.contains(idOf(request)))
                return Reply::json(404, R"({"error":"Not found"})");
            return Reply::json(200, posts.at(idOf(request)));
        });
        fake.onPrefix("PUT", draftPath, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            // The same mutex as the DELETE handler, so a save that comes in after the deletion was
            // recorded sees it.
            if (deleted.contains(idOf(request)))
                return Reply::json(404, R"({"error":"Not found"})");
            return savedAnswer(request, idOf(request));
        });
        fake.onPrefix("DELETE", draftPath, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            // Only a success (below 300) marks the post deleted; with 500 the post stays and its
            // saves keep working.
            if (deleteStatus < 300)
                deleted.insert(idOf(request));
            // 204 gives an empty reply; 500 gives a JSON one with "{}" as its body.
            auto reply = deleteStatus < 300 ? Reply::empty(deleteStatus) : Reply::json(deleteStatus, "{}");
            // The id is already in `deleted` when the reply is held, so the service answers 404 to
            // loads and saves while the app still waits for the delete's answer.
            if (deleteGate)
                reply.heldBy(deleteGate);
            return reply;
        });

        context().insertAppConfig()->setStartupWalkthroughDone(true);
        // The config is set before the view model is created from the context.
        appVM = AppViewModel::create(shared().context);
        openPost = std::make_unique<OpenPost>(shared().context, shared().currentAccount, appVM->errorHandler());
        layout = std::make_unique<MainLayout>(shared(), *appVM, *openPost);
        EditorPageStore::Options options;
        // The editor's timer is the fixture's `pause`, so tests move its time with advanceBy
        // instead of waiting in real time.
        options.pauseTimer = pause;
        layout->post().setEditorOptions(options);
        layout->resize(1200, 700);
        layout->show();
        layout->activateWindow();
        // Focus checks compare QApplication::focusWidget, which needs the window active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(layout.get()));
        // Rows are picked by index later, so all three must be listed first.
        ASSERT_TRUE(waitFor([&] { return draftsPage() && draftsPage()->model()->rowCount() == 3; }));
    }

    void TearDown() override
    {
        // Held handlers are let go before the layout is destroyed, so none is left waiting when
        // the fixture tears down.
        if (deleteGate)
            deleteGate->open();
        if (loadGate)
            loadGate->open();
        // The layout was built over *openPost and *appVM, so it goes before them.
        layout.reset();
        openPost.reset();
        EditorStoreTest::TearDown();
    }

    DraftsPageView *draftsPage() const { return qobject_cast<DraftsPageView *>(layout->middlePage()); }

    // Chooses the row as a click does and waits until its post is in the editor.
    bool openRow(int row)
    {
        auto *list = draftsPage()->listView();
        // Setting the current index with ClearAndSelect stands for the click, with no mouse event.
        list->selectionModel()->setCurrentIndex(draftsPage()->model()->index(row),
                                                QItemSelectionModel::ClearAndSelect);
        const auto id = draftsPage()->model()->idAt(row);
        return waitFor([&] {
            auto *page = layout->editorPage();
            // Both the id and a writable page are awaited, so typing that follows goes into the
            // loaded post.
            return page && page->draftID() == id && !page->readOnly();
        });
    }

    // "Delete post?" about `id`, answered with "Delete".
    void deleteFromList(std::int64_t id)
    {
        // Takes a set of ids; here always one.
        draftsPage()->askToDelete({id});
        QMessageBox *question = draftsPage()->deleteQuestion();
        ASSERT_NE(question, nullptr);
        answer(*question, "Delete");
    }

    static void answer(QMessageBox &question, const QString &button)
    {
        // Clicks each button with that text; if none matches, nothing is clicked and the caller's
        // later checks fail instead.
        for (auto *candidate : question.buttons())
            if (candidate->text() == button)
                candidate->click();
    }

    // Deletes the open post in its post settings, as the author does there.
    void deleteInPostSettings()
    {
        // The delete button is reached only through the settings opened from the toolbar.
        layout->editorPage()->toolbar()->settingsButton()->click();
        DraftSettingsView *settings = layout->editorPage()->postSettings();
        ASSERT_NE(settings, nullptr);
        settings->deleteButton()->click();
        ASSERT_NE(settings->question(), nullptr);
        answer(*settings->question(), "Delete");
    }

    // The post is gone: a quit waits for nothing of it, no later pause sends
    // it again, and nothing was reported.
    void expectTheDeletedPostLeftAlone(std::size_t putsSent)
    {
        EXPECT_FALSE(OpenDrafts::anyUnsavedChanges());
        // A minute on the pause timer passes any autosave delay; no save may start in it.
        pause->advanceBy(1min);
        EXPECT_FALSE(layout->post().store() && layout->post().store()->savingDraft()) << "a save started";
        ASSERT_TRUE(answersHandled());
        EXPECT_EQ(count("PUT"), putsSent);
        // alerts joins the fixture's recorded errors with the view model's error title, if it has
        // one.
        EXPECT_EQ(alerts(), std::vector<std::string>{});
    }

    // The service answers on its own threads.
    bool wasDeleted(std::int64_t id)
    {
        std::lock_guard lock(mutex);
        return deleted.contains(id);
    }

    std::shared_ptr<Gate> holdLoads()
    {
        std::lock_guard lock(mutex);
        // Each call replaces the gate: loads that start later wait on the new one, while loads
        // already waiting keep the gate they copied.
        loadGate = std::make_shared<Gate>();
        return loadGate;
    }

    std::shared_ptr<Gate> holdDeletes()
    {
        std::lock_guard lock(mutex);
        // A DELETE reply is tied to the gate in place when its request is handled.
        deleteGate = std::make_shared<Gate>();
        return deleteGate;
    }

    std::size_t count(const std::string &method) const
    {
        std::size_t found = 0;
        // Counts only what draftRequests() returns, one per matching method.
        for (auto &request : draftRequests())
            found += request.method == method;
        return found;
    }

    std::vector<std::string> alerts() const
    {
        std::vector<std::string> shown = errors;
        if (appVM->hasError())
            shown.push_back(appVM->errorTitle().toStdString());
        return shown;
    }

    void expectFocusOnTheLoginForm()
    {
        auto *accountPage = qobject_cast<AccountPageView *>(layout->middlePage());
        ASSERT_NE(accountPage, nullptr);
        ASSERT_TRUE(waitFor([&] { return accountPage->loginView() != nullptr; }));
        layout->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(layout.get()));
        // The email field is expected to take the focus that left the editor or the log-out
        // button.
        EXPECT_EQ(QApplication::focusWidget(), accountPage->loginView()->form()->emailEmailField());
    }

    std::map<std::int64_t, std::string> posts;
    std::mutex mutex;
    std::set<std::int64_t> deleted;
    int deleteStatus = 204;
    std::shared_ptr<Gate> deleteGate;
    std::shared_ptr<Gate> loadGate;
    std::shared_ptr<AppViewModel> appVM;
    std::unique_ptr<OpenPost> openPost;
    std::unique_ptr<MainLayout> layout;
};

} // namespace

TEST_F(DeletedOpenPostTest, TypingInAPostDeletedFromTheListGoesWithIt)
{
    // Row 1 holds post 12, as the next line checks.
    ASSERT_TRUE(openRow(1));
    ASSERT_EQ(layout->editorPage()->draftID(), 12);
    typeAtEnd(*layout->editorPage(), " and a last thought");
    QPointer<EditorPageStore> store = layout->post().store();
    ASSERT_TRUE(store->hasUnsavedChanges());

    // The app sees its DELETE go out but not its answer until the gate opens.
    auto gate = holdDeletes();
    deleteFromList(12);
    ASSERT_TRUE(waitFor([&] { return count("DELETE") == 1; }));
    // Until the service answers, nothing is saved over the post; the text
    // stays, and a quit waits for the answer.
    pause->advanceBy(1min);
    EXPECT_FALSE(store->savingDraft());
    EXPECT_EQ(layout->editorPage()->textArea()->markdown(), "Text of the post and a last thought\n");
    // Stays empty as long as the quit is still waiting.
    std::optional<bool> quitSaved;
    OpenDrafts::saveAllNow([&](bool saved) { quitSaved = saved; });
    EXPECT_FALSE(quitSaved);

    // With the delete answered, the editor closes, the waiting quit completes with true, and the
    // typed text was never sent: no PUT at all.
    gate->open();
    ASSERT_TRUE(waitFor([&] { return layout->editorPage() == nullptr; }));
    EXPECT_TRUE(layout->placeholder()->isVisible());
    EXPECT_EQ(quitSaved, true);
    expectTheDeletedPostLeftAlone(0);
}

// A save under way when the delete goes out meets the deleted post: its 404
// comes before or after the delete's answer, and is nobody's concern.
TEST_F(DeletedOpenPostTest, ASaveUnderWayWhenThePostIsDeletedRaisesNothing)
{
    // Row 0 in the first pass and row 1 in the second, each a post still in the list.
    for (bool saveAnswersFirst : {true, false}) {
        SCOPED_TRACE(saveAnswersFirst ? "save answers first" : "delete answers first");
        auto putGate = std::make_shared<Gate>();
        // Every save in this loop is held and answered 404, whether or not its post is deleted.
        fake.onPrefix("PUT", draftPath, Reply::json(404, R"({"error":"Not found"})").heldBy(putGate));
        const std::size_t putsBefore = count("PUT");
        const int row = saveAnswersFirst ? 0 : 1;
        const std::int64_t id = *draftsPage()->model()->idAt(row);
        ASSERT_TRUE(openRow(row));
        typeAtEnd(*layout->editorPage(), "!");
        // Three seconds of pause start the autosave, whose PUT is then held.
        pause->advanceBy(3s);
        ASSERT_TRUE(waitFor([&] { return count("PUT") == putsBefore + 1; }));
        QPointer<EditorPageStore> store = layout->post().store();

        auto deleteGate = holdDeletes();
        deleteFromList(id);
        // True as soon as the DELETE handler ran, though its answer is held.
        ASSERT_TRUE(waitFor([&] { return wasDeleted(id); }));
        EXPECT_NE(layout->editorPage(), nullptr) << "the save's fate is not known yet";

        if (saveAnswersFirst) {
            putGate->open();
            // The 404 of the save arrives first; the editor must stay until the delete is
            // answered.
            ASSERT_TRUE(waitFor([&] { return !store->savingDraft(); }));
            EXPECT_NE(layout->editorPage(), nullptr);
            deleteGate->open();
            ASSERT_TRUE(waitFor([&] { return layout->editorPage() == nullptr; }));
        } else {
            deleteGate->open();
            ASSERT_TRUE(waitFor([&] { return layout->editorPage() == nullptr; }));
            // A quit does not wait for a save of a deleted post.
            EXPECT_FALSE(OpenDrafts::anyUnsavedChanges());
            std::optional<bool> quitSaved;
            OpenDrafts::saveAllNow([&](bool saved) { quitSaved = saved; });
            EXPECT_EQ(quitSaved, true);
            putGate->open();
            // Waits until every request so far is answered, so the late 404 has come in before the
            // checks.
            ASSERT_TRUE(fake.waitForAnswered(fake.requestCount()));
        }
        // The one held PUT and no other.
        expectTheDeletedPostLeftAlone(putsBefore + 1);
        EXPECT_EQ(layout->editorPage(), nullptr);
        EXPECT_TRUE(layout->placeholder()->isVisible());
    }
}

TEST_F(DeletedOpenPostTest, ARefusedDeleteKeepsTheEditorAndSavesItsTextAsUsual)
{
    // Every DELETE now gets 500 and marks nothing deleted.
    deleteStatus = 500;
    ASSERT_TRUE(openRow(1));
    typeAtEnd(*layout->editorPage(), " kept");
    auto *page = layout->editorPage();
    QPointer<EditorPageStore> store = layout->post().store();

    auto gate = holdDeletes();
    deleteFromList(12);
    ASSERT_TRUE(waitFor([&] { return count("DELETE") == 1; }));
    // While the delete is pending, autosave holds back even after a minute.
    pause->advanceBy(1min);
    EXPECT_FALSE(store->savingDraft());
    gate->open();
    ASSERT_TRUE(waitFor([&] { return appVM->hasError(); }));
    ASSERT_TRUE(appVM->scrivoError());
    // The error message starts with the failed action and the status code.
    EXPECT_TRUE(appVM->scrivoError()->msg.starts_with("Could not delete draft. 500"));
    EXPECT_EQ(layout->editorPage(), page);

    // After the refusal, the usual three-second pause saves the typed text, once.
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*store));
    ASSERT_EQ(count("PUT"), 1u);
    for (auto &request : draftRequests()) {
        if (request.method == "PUT") {
            EXPECT_EQ(Json::parse(request.body)["draft_body"], documentOf("Text of the post kept\n"));
        }
    }
    EXPECT_EQ(layout->editorPage(), page);
    EXPECT_EQ(page->textArea()->markdown(), "Text of the post kept\n");
}

TEST_F(DeletedOpenPostTest, DeletingFromThePostSettingsDropsTheTypingToo)
{
    ASSERT_TRUE(openRow(1));
    typeAtEnd(*layout->editorPage(), " and more");
    deleteInPostSettings();
    ASSERT_TRUE(waitFor([&] { return layout->editorPage() == nullptr; }));
    EXPECT_EQ(count("DELETE"), 1u);
    expectTheDeletedPostLeftAlone(0);
}

// Keyboard focus in an editor that goes does not fall to the sidebar: it
// goes to the list of posts, on the row the author was at or the nearest one.
TEST_F(DeletedOpenPostTest, FocusInAClosingEditorGoesToTheList)
{
    struct Case {
        const char *how;
        int row;
        bool deletes;
        std::function<void()> close;
        std::int64_t currentID;
    };
    // Row 1 holds 12 and row 2 holds 11; after each close the list's current row must be on the
    // post given last, the nearest one when the open post is deleted.
    const std::vector<Case> cases{
        {"closed", 1, false, [&] { layout->post().close(); }, 12},
        {"deleted in its settings", 2, true, [&] { deleteInPostSettings(); }, 12},
        // The question takes the window's activity; the focus comes back
        // when it has gone.
        {"deleted from the list", 1, true, [&] { deleteFromList(12); }, 13},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        {
            // Each case starts from all three posts: clearing the fake's deleted set and reloading
            // brings back what an earlier case deleted.
            std::lock_guard lock(mutex);
            deleted.clear();
        }
        draftsPage()->store()->reloadDrafts();
        ASSERT_TRUE(waitFor([&] { return draftsPage()->model()->rowCount() == 3; }));
        ASSERT_TRUE(openRow(c.row));
        const std::int64_t openID = *layout->editorPage()->draftID();
        layout->editorPage()->textArea()->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), layout->editorPage()->textArea());

        c.close();
        // The reload after a delete must be over too, or the current row could still move.
        ASSERT_TRUE(waitFor([&] { return layout->editorPage() == nullptr && !draftsPage()->store()->loading(); }));
        if (c.deletes) {
            // Only cases that delete wait for the post's row to leave the model.
            ASSERT_TRUE(waitFor([&] { return draftsPage()->model()->rowOf(openID) < 0; }));
        }
        layout->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(layout.get()));
        EXPECT_EQ(QApplication::focusWidget(), draftsPage()->listView());
        const QModelIndex current = draftsPage()->listView()->currentIndex();
        ASSERT_TRUE(current.isValid());
        EXPECT_EQ(draftsPage()->model()->idAt(current.row()), c.currentID);
        // At most one row selected, so the list does not keep the old selection alongside the new
        // current row.
        EXPECT_TRUE(draftsPage()->listView()->selectionModel()->selectedRows().size() <= 1);
    }
}

TEST_F(DeletedOpenPostTest, AClosedPostOpensAgainFromItsRowAndANewPostTakesTheFocusOfTheEditor)
{
    ASSERT_TRUE(openRow(1));
    // Closing leaves no row selected, which lets a choice of the same row open the post again.
    layout->post().close();
    ASSERT_TRUE(waitFor([&] { return layout->editorPage() == nullptr; }));
    EXPECT_TRUE(draftsPage()->listView()->selectionModel()->selectedRows().empty()) << "no post is open";
    ASSERT_TRUE(openRow(1)) << "the row of the closed post opens it again";

    // "+" while typing: the new post's text takes the keyboard.
    layout->editorPage()->textArea()->setFocus();
    // The new post is recognised by its empty draftID and a writable page.
    draftsPage()->createAction()->trigger();
    ASSERT_TRUE(waitFor([&] {
        auto *page = layout->editorPage();
        return page && !page->draftID() && !page->readOnly();
    }));
    EXPECT_EQ(QApplication::focusWidget(), layout->editorPage()->textArea());
}

// Logging out takes the drafts page and the open post away: focus in the
// editor goes to the login form's first field.
TEST_F(DeletedOpenPostTest, FocusInTheEditorAtLogOutGoesToTheLoginForm)
{
    ASSERT_TRUE(openRow(1));
    layout->editorPage()->textArea()->setFocus();
    // Removing every account from the context and saving logs the layout out without going through
    // the account page.
    for (const auto &account : context().fetchAccounts().objects)
        context().deleteObject(account);
    // save() returns an error value on failure; an empty one means the deletion was stored.
    ASSERT_FALSE(context().save().has_value());
    ASSERT_TRUE(waitFor([&] { return !layout->loggedIn() && layout->editorPage() == nullptr; }));
    expectFocusOnTheLoginForm();
}

// "Log Out" on the account page turns it into the login form; the focus,
// on the button that went, goes to the form's first field too.
TEST_F(DeletedOpenPostTest, FocusAfterLogOutOnTheAccountPageGoesToTheLoginForm)
{
    ASSERT_TRUE(openRow(1));
    layout->setSelection(MainLayout::accountTag);
    auto *accountPage = qobject_cast<AccountPageView *>(layout->middlePage());
    ASSERT_TRUE(waitFor([&] { return accountPage->detailsView() != nullptr; }));
    auto *details = accountPage->detailsView();
    // The focus sits on the button that the log-out takes away.
    details->logoutButton()->setFocus();
    QTest::mouseClick(details->logoutButton(), Qt::LeftButton);
    // The QPointer turns null once the question box is destroyed, which the wait below relies on.
    QPointer<QMessageBox> question = details->logoutQuestion();
    ASSERT_NE(question, nullptr);
    // The confirm button is found by its object name rather than its text.
    QTest::mouseClick(question->findChild<QPushButton *>("confirmLogOut"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !layout->loggedIn() && layout->editorPage() == nullptr; }));
    ASSERT_TRUE(waitFor([&] { return question.isNull(); }));
    expectFocusOnTheLoginForm();
}

// A post chosen and deleted at once: its opening answers "not found" because
// the author deleted it, before or after the delete's own answer. That is no
// failure to tell the author about, and the editor goes with the post.
TEST_F(DeletedOpenPostTest, APostDeletedWhileItOpensIsNotReportedAsUnopenable)
{
    // Row 0 in the first pass and row 1 in the second, each a post still listed.
    for (const bool loadAnswersFirst : {true, false}) {
        SCOPED_TRACE(loadAnswersFirst ? "the open is answered first" : "the delete is answered first");
        const int row = loadAnswersFirst ? 0 : 1;
        const std::int64_t id = *draftsPage()->model()->idAt(row);
        auto loads = holdLoads();
        auto deletes = holdDeletes();
        // The row is chosen, but its load is held, so only the page with the post's id is awaited,
        // not its text.
        draftsPage()->listView()->selectionModel()->setCurrentIndex(draftsPage()->model()->index(row),
                                                                    QItemSelectionModel::ClearAndSelect);
        ASSERT_TRUE(waitFor([&] { return layout->editorPage() && layout->editorPage()->draftID() == id; }));
        // deleteFromList asserts inside a helper, so a failure there has to stop the test here.
        ASSERT_NO_FATAL_FAILURE(deleteFromList(id));
        ASSERT_TRUE(waitFor([&] { return wasDeleted(id); }));
        if (loadAnswersFirst) {
            loads->open();
            ASSERT_TRUE(waitFor([&] {
                // Either the load's 404 has already closed the editor or its loading has ended.
                return layout->editorPage() == nullptr || !layout->editorPage()->store()->loadingDraft();
            }));
            deletes->open();
        } else {
            deletes->open();
            ASSERT_TRUE(waitFor([&] { return layout->editorPage() == nullptr; }));
            loads->open();
        }
        ASSERT_TRUE(waitFor([&] { return layout->editorPage() == nullptr; }));
        // All held answers must have been handled before alerts are read.
        ASSERT_TRUE(answersHandled());
        EXPECT_EQ(alerts(), std::vector<std::string>{});
    }
}
