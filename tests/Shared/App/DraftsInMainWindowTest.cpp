/*
 * Runs the real main window from a logged-out start: SetUp deletes the fixture's account and saves
 * before building the window, so the middle column is the account page. Each test logs in through
 * that page's store and waits until the drafts page is shown and done loading, then checks the
 * list's first load, the F6 keyboard cycle between the columns, or that the NetworkReturn object
 * appears with the first editor and is kept.
 */
#include "support/DraftsFixture.h"

#include "Model/ManagedObjectContext.h"
#include "Shared/AccountPage/AccountPageStore.h"
#include "Shared/AccountPage/AccountPageView.h"
#include "Shared/App/AppViewModel.h"
#include "Shared/App/MainLayout.h"
#include "Shared/App/MainWindow.h"
#include "Shared/App/OpenPost.h"
#include "Shared/DraftsPage/DraftsPageStore.h"
#include "Shared/DraftsPage/DraftsPageView.h"
#include "Shared/EditorPage/EditorPageView.h"
#include "Shared/EditorPage/MarkdownEditorView.h"
#include "Shared/EditorPage/NetworkReturn.h"

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QListWidget>

using namespace scrivo;
using namespace scrivo::test;

namespace {

class DraftsInMainWindowTest : public DraftsTest {
protected:
    void SetUp() override
    {
        DraftsTest::SetUp();
        context().insertAppConfig()->setStartupWalkthroughDone(true);
        // The account is gone from the store before the window is built, so the window starts
        // logged out.
        context().deleteObject(account);
        ASSERT_FALSE(context().save().has_value());
        // Default Hooks; the window itself is what is checked.
        window = std::make_unique<MainWindow>(context(), MainWindow::Hooks{});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    DraftsPageView *draftsPage() const { return qobject_cast<DraftsPageView *>(window->layoutView()->middlePage()); }

    std::unique_ptr<MainWindow> window;
};

} // namespace

// A login inserts its Account and fills it in afterwards; the drafts page
// that the login brings must load with the whole account.
TEST_F(DraftsInMainWindowTest, TheDraftsPageALoginOpensLoadsTheNewAccountsPosts)
{
    auto *accountPage = qobject_cast<AccountPageView *>(window->layoutView()->middlePage());
    ASSERT_NE(accountPage, nullptr);
    accountPage->store()->login(loginAccount.email, loginAccount.password);
    // A drafts page that has finished loading means the login went through.
    ASSERT_TRUE(waitFor([&] { return draftsPage() && !draftsPage()->store()->loading(); }));

    // The ids in the order the page lists them.
    EXPECT_EQ(idsOf(draftsPage()->store()->drafts()), (std::vector<std::int64_t>{13, 12, 11}));
    const auto queries = listQueries();
    // Exactly one list query: the page must not load once with the half-filled account and again
    // after it is filled.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_FALSE(window->appViewModel()->hasError())
        << window->appViewModel()->errorTitle().toStdString();
    for (const auto &request : fake.requests()) {
        if (request.path == "/api/v1/drafts") {
            // Each list request goes to the account's own host.
            EXPECT_EQ(request.header("Host"), "tinyletter.plumeway.test");
        }
    }
}

TEST_F(DraftsInMainWindowTest, F6MovesTheKeyboardRoundTheColumnsSoTheListIsReachedFromTheText)
{
    EXPECT_EQ(window->nextPaneAction()->shortcut(), QKeySequence(Qt::Key_F6));
    EXPECT_EQ(window->previousPaneAction()->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F6));
    auto *accountPage = qobject_cast<AccountPageView *>(window->layoutView()->middlePage());
    ASSERT_NE(accountPage, nullptr);
    accountPage->store()->login(loginAccount.email, loginAccount.password);
    ASSERT_TRUE(waitFor([&] { return draftsPage() && !draftsPage()->store()->loading(); }));
    // Key clicks reach the focus widget only in the active window.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto *layout = window->layoutView();
    auto *list = draftsPage()->listView();
    const auto focused = [] { return QApplication::focusWidget(); };

    // Keyboard only: to the list, choose the first post, into its text.
    layout->sidebar()->setFocus();
    // From the sidebar, F6 goes to the list.
    QTest::keyClick(window.get(), Qt::Key_F6);
    EXPECT_EQ(focused(), list);
    // Down moves the list's current row, which opens that post.
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return layout->editorPage() && !layout->editorPage()->readOnly(); }));
    const auto first = layout->editorPage()->draftID();
    QTest::keyClick(window.get(), Qt::Key_F6);
    EXPECT_EQ(focused(), layout->editorPage()->textArea());

    // Back from the text to the list, and on to another post.
    QTest::keyClick(window.get(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focused(), list);
    // Down from the first post opens another one, which the wait checks by its id.
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] {
        auto *page = layout->editorPage();
        return page && page->draftID() != first && !page->readOnly();
    }));
    // Round the end: from the text to the sidebar.
    layout->editorPage()->textArea()->setFocus();
    // F6 from the text, the last column, wraps round to the sidebar.
    QTest::keyClick(window.get(), Qt::Key_F6);
    EXPECT_EQ(focused(), layout->sidebar());
}

TEST_F(DraftsInMainWindowTest, TheNetworkIsWatchedFromTheFirstEditorOn)
{
    auto *accountPage = qobject_cast<AccountPageView *>(window->layoutView()->middlePage());
    ASSERT_NE(accountPage, nullptr);
    accountPage->store()->login(loginAccount.email, loginAccount.password);
    ASSERT_TRUE(waitFor([&] { return draftsPage() && !draftsPage()->store()->loading(); }));

    // No NetworkReturn exists before the first editor is opened.
    EXPECT_EQ(window->findChild<NetworkReturn *>(), nullptr) << "nothing to try again without an editor";
    window->openPost().open(13);
    EXPECT_NE(window->layoutView()->editorPage(), nullptr);
    EXPECT_NE(window->findChild<NetworkReturn *>(), nullptr);
    // Opening with no id and then closing must neither add a second NetworkReturn nor remove the
    // one there is.
    window->openPost().open(std::nullopt);
    window->openPost().close();
    EXPECT_EQ(window->findChildren<NetworkReturn *>().size(), 1) << "one for the window, kept";
}
