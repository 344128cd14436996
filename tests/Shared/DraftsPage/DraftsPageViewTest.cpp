/*
 * Drives a shown DraftsPageView and checks what it lists, what it loads and what it sends, using
 * DraftsTest's helpers to set rows, hold replies and read the recorded list queries and delete
 * paths. SetUp shows the page, makes it the active window and waits for the first load, so each
 * test starts on the drafts tab holding 13, 12, 11. Tests act through the page's actions, tab bar,
 * list selection and the editor calls followEditor and editorSaved. They then compare the store's
 * drafts, the chosen rows, the openPost signals and the requests.
 */
#include "support/DraftsFixture.h"

#include "Shared/DraftsPage/DraftListModel.h"
#include "Shared/DraftsPage/DraftsPageStore.h"
#include "Shared/DraftsPage/DraftsPageView.h"
#include "Shared/Views/PageTitle.h"
#include "Shared/Views/Symbols.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTabBar>

#include <algorithm>

using namespace scrivo;
using namespace scrivo::test;

namespace {

class DraftsPageViewTest : public DraftsTest {
protected:
    // The order matters: the page needs the base fixture's account, and the window must be active
    // before key and mouse events are sent. A fatal failure in either ASSERT skips the test body.
    void SetUp() override
    {
        DraftsTest::SetUp();
        page = std::make_unique<DraftsPageView>(*currentAccount, collectErrors());
        page->resize(400, 600);
        page->show();
        QApplication::setActiveWindow(page.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        ASSERT_TRUE(waitUntilLoaded());
    }

    bool waitUntilLoaded()
    {
        // Loaded means both that the store's request has ended and that the page has hidden its
        // progress, so the view has caught up with the store and not only with the answer.
        return waitFor([&] { return !page->store()->loading() && !page->showsProgress(); });
    }

    // Ids in the order the store lists them, which is the order every test checks.
    std::vector<std::int64_t> shownIds() const { return idsOf(page->store()->drafts()); }

    // Ids of the selected rows, sorted so the result does not depend on the order the selection
    // model reports them in; for example rows 2 and 0 of 13, 12, 11 give 11, 13.
    std::vector<std::int64_t> chosenIds() const
    {
        std::vector<std::int64_t> ids;
        for (const auto &index : page->listView()->selectionModel()->selectedRows())
            ids.push_back(*page->model()->idAt(index.row()));
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    static bool showsSymbol(const QAction &action, const char *symbol)
    {
        // QIcon has no equality operator, so the two icons are compared by their rendered 16-pixel
        // images.
        return action.icon().pixmap(16).toImage() == symbolIcon(symbol).pixmap(16).toImage();
    }

    void selectRows(std::initializer_list<int> rows)
    {
        // One change, as a click with Ctrl or Shift makes it.
        QItemSelection chosen;
        for (int row : rows)
            chosen.select(page->model()->index(row), page->model()->index(row));
        // ClearAndSelect replaces whatever was chosen before, so calling selectRows({1}) twice
        // sends the same single choice again rather than adding to it.
        page->listView()->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    }

    // Finds a message-box button by its visible text, and returns null when no button matches.
    static QAbstractButton *button(QMessageBox &box, const QString &text)
    {
        for (auto *candidate : box.buttons())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }

    std::unique_ptr<DraftsPageView> page;
};

// Each tab's list request: its filter with the first page, offset 0 and limit 40. The sort
// direction does not appear in this text.
const std::string draftQuery = "&filter=draft&offset=0&limit=40";
const std::string scheduledQuery = "&filter=scheduled&offset=0&limit=40";
const std::string publishedQuery = "&filter=published&offset=0&limit=40";

} // namespace

TEST_F(DraftsPageViewTest, FirstDisplayShowsNewestDraftsFromOneLoad)
{
    EXPECT_EQ(page->selectedTab(), DraftsPageView::draftsTab);
    EXPECT_EQ(page->title(), "Drafts");
    EXPECT_EQ(page->findChild<PageTitle *>("pageTitle")->fullText(), "Drafts");
    EXPECT_TRUE(showsSymbol(*page->sortAction(), "arrow.down"));
    EXPECT_EQ(page->sortAction()->toolTip(), "Sort posts in ascending order");
    EXPECT_EQ(page->createAction()->toolTip(), "Create new post");
    EXPECT_GE(page->minimumWidth(), 300);
    // Newest first, and the sort button offers the ascending direction.
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{13, 12, 11}));
    EXPECT_EQ(page->listView()->model()->rowCount(), 3);
    // The first display loads the drafts tab exactly once.
    EXPECT_EQ(listQueries(), (std::vector<std::string>{draftQuery}));
    const QStringList tabs{page->tabBar()->tabText(0), page->tabBar()->tabText(1), page->tabBar()->tabText(2)};
    EXPECT_EQ(tabs, (QStringList{"Drafts", "Scheduled", "Published"}));
}

TEST_F(DraftsPageViewTest, SortButtonFlipsTheDirectionAndReloadsTheTab)
{
    // Switching to the published tab adds the first published query.
    page->setSelectedTab(DraftsPageView::publishedTab);
    ASSERT_TRUE(waitUntilLoaded());
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{32, 31}));

    page->sortAction()->trigger();
    EXPECT_TRUE(showsSymbol(*page->sortAction(), "arrow.up"));
    EXPECT_EQ(page->sortAction()->toolTip(), "Sort posts in descending order");
    ASSERT_TRUE(waitUntilLoaded());
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{31, 32}));

    page->sortAction()->trigger();
    EXPECT_TRUE(showsSymbol(*page->sortAction(), "arrow.down"));
    EXPECT_EQ(page->sortAction()->toolTip(), "Sort posts in ascending order");
    ASSERT_TRUE(waitUntilLoaded());
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{32, 31}));
    // Four queries: the first drafts load, the tab switch and one reload for each sort press, with
    // the same text in both directions.
    EXPECT_EQ(listQueries(), (std::vector<std::string>{draftQuery, publishedQuery, publishedQuery, publishedQuery}));
}

TEST_F(DraftsPageViewTest, EachTabLoadsItsTypeAndKeepsTheDirection)
{
    page->sortAction()->trigger();
    ASSERT_TRUE(waitUntilLoaded());
    struct Step {
        int tab;
        const char *title;
        std::string query;
        std::vector<std::int64_t> ids;
    };
    const Step steps[] = {
        {DraftsPageView::scheduledTab, "Scheduled", scheduledQuery, {21}},
        {DraftsPageView::publishedTab, "Published", publishedQuery, {31, 32}},
        {DraftsPageView::draftsTab, "Drafts", draftQuery, {11, 12, 13}},
    };
    // The first load, plus the reload caused by the sort press at the top of the test.
    std::vector<std::string> expected{draftQuery, draftQuery};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.title);
        page->setSelectedTab(step.tab);
        EXPECT_EQ(page->title(), step.title);
        EXPECT_EQ(page->findChild<PageTitle *>("pageTitle")->fullText(), step.title);
        ASSERT_TRUE(waitUntilLoaded());
        EXPECT_EQ(shownIds(), step.ids);
        // The ascending direction set on the drafts tab carries over to every tab, so each list
        // comes back oldest first, for example 31 before 32.
        EXPECT_EQ(page->draftFilters().direction, DraftFilters::Direction::asc);
        expected.push_back(step.query);
    }
    // Picking the tab that is selected already loads nothing.
    QTest::mouseClick(page->tabBar(), Qt::LeftButton, {}, page->tabBar()->tabRect(DraftsPageView::draftsTab).center());
    EXPECT_EQ(listQueries(), expected);
}

TEST_F(DraftsPageViewTest, ASlowLoadShowsOnlyTheProgressIndicator)
{
    // holdList keeps the scheduled answer back until open(), so the page stays in its loading
    // state long enough for the checks.
    auto held = holdList("filter=scheduled");
    page->setSelectedTab(DraftsPageView::scheduledTab);
    EXPECT_TRUE(page->showsProgress());
    EXPECT_FALSE(page->listView()->isVisible());
    held->open();
    ASSERT_TRUE(waitUntilLoaded());
    EXPECT_TRUE(page->listView()->isVisible());
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{21}));
}

TEST_F(DraftsPageViewTest, RowsAndCreateNewPostOpenTheEditor)
{
    QSignalSpy opened(page.get(), &DraftsPageView::openPost);
    auto openedAt = [&](int i) { return opened[i][0].value<std::optional<std::int64_t>>(); };

    page->createAction()->trigger();
    page->createAction()->trigger(); // the new post is open already
    selectRows({1});
    selectRows({1});
    selectRows({0, 2}); // choosing several rows opens none of them
    page->createAction()->trigger();

    // Three signals: the first create, the first choice of row 1 (id 12) and the last create. The
    // repeated create, the repeated row and the two-row choice send nothing.
    ASSERT_EQ(opened.count(), 3);
    EXPECT_EQ(openedAt(0), std::nullopt);
    EXPECT_EQ(openedAt(1), 12);
    EXPECT_EQ(openedAt(2), std::nullopt);
    EXPECT_TRUE(page->openCreateEditor());
    // Starting a new post clears the list selection, so no row stays chosen beside the new-post
    // editor.
    EXPECT_EQ(page->listView()->selectionModel()->selectedRows().size(), 0);
}

TEST_F(DraftsPageViewTest, DeleteAsksOnceAndDeletesThePostsItAskedAbout)
{
    selectRows({0, 2}); // ids 13 and 11
    page->deleteAction()->trigger();
    page->deleteAction()->trigger(); // one question at a time
    QMessageBox *question = page->deleteQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), "Delete post?");
    EXPECT_EQ(question->textFormat(), Qt::PlainText);
    ASSERT_EQ(question->buttons().size(), 2);
    EXPECT_EQ(question->buttonRole(button(*question, "Delete")), QMessageBox::DestructiveRole);
    // Two triggers still leave a single box under the page.
    EXPECT_EQ(page->findChildren<QMessageBox *>().size(), 1);

    // The list changes under the open question: the answer still means the
    // posts that were asked about.
    setRows("filter=draft", {row(40, "2024-05-01T10:00:00.000Z"), row(13, "2024-04-04T10:00:00.000Z"),
                             row(11, "2024-04-02T10:00:00.000Z")});
    // The sort press reloads the list in ascending order, now with 40 and without 12, while the
    // question is still open.
    page->sortAction()->trigger();
    ASSERT_TRUE(waitUntilLoaded());
    ASSERT_EQ(shownIds(), (std::vector<std::int64_t>{11, 13, 40}));

    button(*question, "Delete")->click();
    // Rows leave the list as soon as Delete is clicked, before the service answers. 40 stays
    // because it was never asked about.
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{40}));
    ASSERT_TRUE(waitFor([&] { return deletedPaths().size() == 2; }));
    // Both requests are sent at once; they may reach the service in either order.
    auto paths = deletedPaths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/api/v1/drafts/11", "/api/v1/drafts/13"}));
    EXPECT_TRUE(waitFor([&] { return page->deleteQuestion() == nullptr; }));
}

TEST_F(DraftsPageViewTest, CancelLeavesTheListAndTheService)
{
    selectRows({1});
    page->deleteAction()->trigger();
    QMessageBox *question = page->deleteQuestion();
    ASSERT_NE(question, nullptr);
    // Cancel closes the box without sending a request, and all three rows remain.
    question->button(QMessageBox::Cancel)->click();
    EXPECT_TRUE(waitFor([&] { return page->deleteQuestion() == nullptr; }));
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{13, 12, 11}));

    // A later question starts afresh.
    selectRows({0});
    page->deleteAction()->trigger();
    ASSERT_NE(page->deleteQuestion(), nullptr);
    button(*page->deleteQuestion(), "Delete")->click();
    ASSERT_TRUE(waitFor([&] { return deletedPaths().size() == 1; }));
    // Only 13, which is now row 0, is deleted; the earlier choice of 12 did not stay with the
    // cancelled question.
    EXPECT_EQ(deletedPaths(), (std::vector<std::string>{"/api/v1/drafts/13"}));
}

TEST_F(DraftsPageViewTest, TheDeleteKeyAsksAboutTheSelectedRows)
{
    selectRows({1});
    page->listView()->setFocus();
    // The key press goes to the focused list and reaches the same question as the delete action.
    QTest::keyClick(page->listView(), Qt::Key_Delete);
    ASSERT_NE(page->deleteQuestion(), nullptr);
    page->deleteQuestion()->button(QMessageBox::Cancel)->click();
}

TEST_F(DraftsPageViewTest, AfterAnEditTheListReloadsQuietlyAndKeepsThePostsChosen)
{
    QSignalSpy opened(page.get(), &DraftsPageView::openPost);
    int progressShown = 0;
    // Counts only the times loading turned on, so a quiet reload leaves the count at zero.
    QObject::connect(page->store().get(), &DraftsPageStore::loadingChanged, [&](bool on) { progressShown += on; });
    // Queries from SetUp are set aside here, so the final count covers only this test's reloads.
    const auto before = listQueries().size();

    // The open post was saved: it is the newest now, and stays chosen.
    selectRows({1});
    ASSERT_EQ(opened.count(), 1);
    setRows("filter=draft", {row(11, "2024-04-02T10:00:00.000Z"), row(12, "2024-04-08T10:00:00.000Z"),
                             row(13, "2024-04-04T10:00:00.000Z")});
    // 12 now has the newest time, 2024-04-08, so the reload moves it to row 0 without showing the
    // progress indicator.
    page->followEditor(12);
    EXPECT_FALSE(page->showsProgress());
    ASSERT_TRUE(waitFor([&] { return shownIds() == std::vector<std::int64_t>{12, 13, 11}; }));
    EXPECT_EQ(chosenIds(), (std::vector<std::int64_t>{12}));
    EXPECT_EQ(page->listView()->currentIndex().row(), 0);

    // The user chose 13 while the editor still saves 12: the list's choice stands.
    selectRows({1});
    ASSERT_EQ(opened.count(), 2);
    page->followEditor(12);
    // The second reload is done once two queries have been added since the start and the store is
    // idle.
    ASSERT_TRUE(waitFor([&] { return listQueries().size() == before + 2 && !page->store()->loading(); }));
    // qWait(0) runs the events already queued, so any selection change the reload posts has taken
    // effect before the check.
    QTest::qWait(0);
    EXPECT_EQ(chosenIds(), (std::vector<std::int64_t>{13}));
    EXPECT_EQ(page->openDraftID(), 13);

    // A new post got its id with its first save: it is listed and chosen,
    // and "Create new post" starts another one.
    page->createAction()->trigger();
    ASSERT_EQ(opened.count(), 3);
    page->followEditor(std::nullopt); // a save that created nothing yet
    // A save that returns no id leaves the new-post editor open.
    EXPECT_TRUE(page->openCreateEditor());
    setRows("filter=draft", {row(11, "2024-04-02T10:00:00.000Z"), row(12, "2024-04-08T10:00:00.000Z"),
                             row(13, "2024-04-04T10:00:00.000Z"), row(40, "2024-04-09T10:00:00.000Z")});
    // 40 now exists with the newest time, 2024-04-09, so it heads the list and becomes the open
    // post in place of the new-post editor.
    page->followEditor(40);
    ASSERT_TRUE(waitFor([&] { return shownIds() == std::vector<std::int64_t>{40, 12, 13, 11}; }));
    EXPECT_EQ(chosenIds(), (std::vector<std::int64_t>{40}));
    EXPECT_EQ(page->openDraftID(), 40);
    EXPECT_FALSE(page->openCreateEditor());

    // Several chosen posts stay chosen when the list comes back reordered.
    selectRows({1, 3}); // 12 and 11
    setRows("filter=draft", {row(11, "2024-04-10T10:00:00.000Z"), row(12, "2024-04-08T10:00:00.000Z"),
                             row(13, "2024-04-04T10:00:00.000Z"), row(40, "2024-04-09T10:00:00.000Z")});
    page->followEditor(40);
    // 11's time moves to 2024-04-10, ahead of 40's 2024-04-09, so the order becomes 11, 40, 12,
    // 13.
    ASSERT_TRUE(waitFor([&] { return shownIds() == std::vector<std::int64_t>{11, 40, 12, 13}; }));
    EXPECT_EQ(chosenIds(), (std::vector<std::int64_t>{11, 12}));

    // The editor deleted its post: it leaves the list.
    selectRows({1});
    // Row 1 is 40, which is already the open post, so choosing it sends no openPost. The new rows
    // leave 40 out.
    setRows("filter=draft", {row(11, "2024-04-10T10:00:00.000Z"), row(12, "2024-04-08T10:00:00.000Z"),
                             row(13, "2024-04-04T10:00:00.000Z")});
    page->followEditor(40);
    ASSERT_TRUE(waitFor([&] { return shownIds() == std::vector<std::int64_t>{11, 12, 13}; }));
    // With its only chosen row gone, nothing stays selected.
    EXPECT_TRUE(chosenIds().empty());

    // None of it opened a post or put up the progress.
    EXPECT_EQ(opened.count(), 3);
    EXPECT_EQ(progressShown, 0);
    // The six followEditor calls, the one with nullopt included, add six list queries.
    EXPECT_EQ(listQueries().size(), before + 6);
    page->createAction()->trigger();
    // Create opens an editor again, because the new-post editor was left once 40 got its id.
    EXPECT_EQ(opened.count(), 4);
}

TEST_F(DraftsPageViewTest, ASaveShowsInItsRowWithoutLoadingTheListAgain)
{
    QSignalSpy opened(page.get(), &DraftsPageView::openPost);
    const auto before = listQueries().size();
    selectRows({1}); // 12
    ASSERT_EQ(opened.count(), 1);

    // The open post was saved: its row takes the new title and time, and
    // moves to the top.
    PlumewayDraftDetails saved;
    saved.id = 12;
    saved.draftTitle = "Saved just now";
    saved.draftUpdatedAt = "2024-04-20T10:00:00.000Z";
    saved.audience = "everyone";
    // The row for 12 takes the title and time of the returned details, and its newest time moves
    // it to row 0.
    page->editorSaved(saved, 12);
    ASSERT_EQ(shownIds().front(), 12);
    EXPECT_EQ(page->store()->drafts().front().draftTitle, "Saved just now");
    EXPECT_EQ(page->store()->drafts().front().draftUpdatedAt, "2024-04-20T10:00:00.000Z");
    EXPECT_EQ(chosenIds(), (std::vector<std::int64_t>{12}));

    // A new post's first save adds its row, and it is the open post.
    page->createAction()->trigger();
    ASSERT_EQ(opened.count(), 2);
    saved.id = 40;
    saved.draftTitle = "Brand new";
    saved.draftUpdatedAt = "2024-04-21T10:00:00.000Z";
    // 40 is not yet in the list, so its first save inserts a row and makes 40 the open post.
    page->editorSaved(saved, 40);
    ASSERT_EQ(shownIds().front(), 40);
    EXPECT_EQ(page->openDraftID(), 40);
    EXPECT_FALSE(page->openCreateEditor());
    EXPECT_EQ(shownIds().size(), 4u);

    // Once every answer is handled, the query count is still the one from SetUp: the saves changed
    // rows only in the store.
    ASSERT_TRUE(answersHandled());
    EXPECT_EQ(listQueries().size(), before);
    EXPECT_EQ(opened.count(), 2);
}
