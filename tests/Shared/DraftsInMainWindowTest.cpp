/*
 * Drives a real MainWindow from login to the drafts page. The fixture opens the window with no
 * stored account, so the account page is in the middle. The test logs in through that page's store
 * and waits until a drafts page has replaced it and finished loading. It then checks that page's
 * posts, the list query count, the app error state and the host of drafts requests.
 */
#include "DraftsFixture.h"

#include "Model/ManagedObjectContext.h"
#include "Shared/AccountPage/AccountPageStore.h"
#include "Shared/AccountPage/AccountPageView.h"
#include "Shared/AppViewModel.h"
#include "Shared/DraftsPage/DraftsPageStore.h"
#include "Shared/DraftsPage/DraftsPageView.h"
#include "Shared/MainWindow.h"

#include <QApplication>

using namespace scrivo;
using namespace scrivo::test;

namespace {

class DraftsInMainWindowTest : public DraftsTest {
protected:
    void SetUp() override
    {
        DraftsTest::SetUp();
        context().insertAppConfig()->setStartupWalkthroughDone(true);
        // Deleting the fixture's account and saving leaves the window to start without one, which
        // the test relies on to find an account page in the middle slot.
        context().deleteObject(account);
        // An empty optional from save() means the save raised no error.
        ASSERT_FALSE(context().save().has_value());
        window = std::make_unique<MainWindow>(context(), MainWindow::Hooks{});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Null while the middle page is anything else, such as the account page before login
    // completes.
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
    // Both checks are needed because the drafts page can appear before its store has finished
    // loading.
    ASSERT_TRUE(waitFor([&] { return draftsPage() && !draftsPage()->store()->loading(); }));

    EXPECT_EQ(idsOf(draftsPage()->store()->drafts()), (std::vector<std::int64_t>{13, 12, 11}));
    const auto queries = listQueries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_FALSE(window->layoutView()->appViewModel()->hasError())
        << window->layoutView()->appViewModel()->errorTitle().toStdString();
    for (const auto &request : fake.requests()) {
        if (request.path == "/api/v1/drafts") {
            EXPECT_EQ(request.header("Host"), "tinyletter.plumeway.test");
        }
    }
}
