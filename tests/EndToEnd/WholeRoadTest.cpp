#include "RoadFixture.h"

#include "Model/Account.h"
#include "Shared/AccountPage/AccountDetailsView.h"
#include "Shared/AccountPage/AccountPageStore.h"
#include "Shared/AccountPage/AccountPageView.h"
#include "Shared/AccountPage/LoginButton.h"
#include "Shared/AccountPage/LoginFormView.h"
#include "Shared/AccountPage/LoginView.h"
#include "Shared/AppViewModel.h"
#include "Shared/DraftsPage/DraftListModel.h"
#include "Shared/DraftsPage/DraftsPageStore.h"
#include "Shared/DraftsPage/DraftsPageView.h"
#include "Shared/NoPostSelected.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include <ctime>

using namespace scrivo;
using namespace scrivo::test;

namespace {

class WholeRoadTest : public RoadTest {
protected:
    void SetUp() override
    {
        // Dates in the list are shown in the user's zone and language: fix both.
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        RoadTest::SetUp();
    }

    void TearDown() override
    {
        RoadTest::TearDown();
        QLocale::setDefault(QLocale::system());
    }

    MainLayout &layout() { return *window->layoutView(); }
    DraftsPageView *draftsPage() { return qobject_cast<DraftsPageView *>(layout().middlePage()); }
    AccountPageView *accountPage() { return qobject_cast<AccountPageView *>(layout().middlePage()); }

    bool draftsLoaded()
    {
        return draftsPage() && !draftsPage()->store()->loading() && !draftsPage()->showsProgress();
    }

    // What the list shows: each row's title and date line.
    std::vector<std::string> shownRows()
    {
        std::vector<std::string> rows;
        const DraftListModel *model = draftsPage()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            rows.push_back(index.data(DraftListModel::TitleRole).toString().toStdString() + " | Updated "
                           + index.data(DraftListModel::DateTextRole).toString().toStdString());
        }
        return rows;
    }

    void clickTab(int tab)
    {
        QTabBar *tabs = draftsPage()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
    }

    void clickToolbarButton(QAction *action)
    {
        for (auto *button : draftsPage()->findChildren<QToolButton *>())
            if (button->defaultAction() == action) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button for " << action->text().toStdString();
    }

    void clickRow(int row)
    {
        QListView *list = draftsPage()->listView();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    }

    void logIn()
    {
        LoginFormView *form = accountPage()->loginView()->form();
        QTest::keyClicks(form->emailField(), QString::fromStdString(writer.email));
        QTest::keyClicks(form->passwordField(), QString::fromStdString(writer.password));
        QTest::mouseClick(form->loginButton()->button(), Qt::LeftButton);
    }
};

} // namespace

TEST_F(WholeRoadTest, LogInListDeleteAndLogOut)
{
    showWindow();
    ASSERT_NE(accountPage(), nullptr);
    ASSERT_NE(accountPage()->loginView(), nullptr);
    EXPECT_FALSE(layout().sidebar()->item(0)->flags().testFlag(Qt::ItemIsEnabled));
    screenshot("01-logged-out");

    // Log in with the form.
    logIn();
    ASSERT_TRUE(waitFor([&] { return draftsLoaded(); }));
    auto requests = requestsSince(0);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), "POST /api/v1/login");
    // One load of the list, by the page the login opened.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const std::string &line) { return line.starts_with("GET /api/v1/drafts"); }),
              1);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /api/v1/drafts?&filter=draft&offset=0&limit=40"), 1);
    EXPECT_EQ(draftsPage()->title(), "Drafts");
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Notes from the spring market | Updated Apr 12, 8:15 AM",
                                                     "Why we write by hand first | Updated Apr 10, 5:42 PM",
                                                     "Reader questions, April | Updated Apr 3, 9:05 AM"}));
    EXPECT_EQ(layout().placeholder()->titleText(), "Ready when you are.");
    screenshot("02-drafts");

    // The other tabs, and the order flipped.
    std::size_t seen = fake.requestCount();
    clickTab(DraftsPageView::publishedTab);
    ASSERT_TRUE(waitFor([&] { return draftsLoaded(); }));
    EXPECT_EQ(draftsPage()->title(), "Published");
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"A winter walk | Updated Feb 20, 8:00 AM",
                                                     "Welcome to the letter | Updated Jan 15, 8:00 AM"}));
    screenshot("03-published");
    clickToolbarButton(draftsPage()->sortAction());
    ASSERT_TRUE(waitFor([&] { return draftsLoaded(); }));
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Welcome to the letter | Updated Jan 15, 8:00 AM",
                                                     "A winter walk | Updated Feb 20, 8:00 AM"}));
    clickTab(DraftsPageView::scheduledTab);
    ASSERT_TRUE(waitFor([&] { return draftsLoaded(); }));
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"The summer issue | Updated Jun 1, 7:00 AM"}));
    screenshot("04-scheduled-oldest-first");
    clickToolbarButton(draftsPage()->sortAction());
    ASSERT_TRUE(waitFor([&] { return draftsLoaded(); }));
    clickTab(DraftsPageView::draftsTab);
    ASSERT_TRUE(waitFor([&] { return draftsLoaded(); }));
    // Only the list's requests: the account details that the login asked
    // for may still be on their way.
    auto listRequests = requestsSince(seen);
    std::erase_if(listRequests, [](const std::string &line) { return !line.starts_with("GET /api/v1/drafts"); });
    EXPECT_EQ(listRequests, (std::vector<std::string>{
                                       "GET /api/v1/drafts?&filter=published&offset=0&limit=40",
                                       "GET /api/v1/drafts?&filter=published&offset=0&limit=40",
                                       "GET /api/v1/drafts?&filter=scheduled&offset=0&limit=40",
                                       "GET /api/v1/drafts?&filter=scheduled&offset=0&limit=40",
                                       "GET /api/v1/drafts?&filter=draft&offset=0&limit=40",
                                   }));

    // Delete a post from the list, after the question.
    seen = fake.requestCount();
    clickRow(1);
    QTest::keyClick(draftsPage()->listView(), Qt::Key_Delete);
    QMessageBox *question = draftsPage()->deleteQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), "Delete post?");
    screenshot("05-delete-question");
    QAbstractButton *confirm = nullptr;
    for (auto *button : question->buttons())
        if (button->text() == "Delete")
            confirm = button;
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Notes from the spring market | Updated Apr 12, 8:15 AM",
                                                     "Reader questions, April | Updated Apr 3, 9:05 AM"}));
    ASSERT_TRUE(waitFor([&] { return !publication->post(102).has_value(); }));
    EXPECT_EQ(requestsSince(seen), (std::vector<std::string>{"DELETE /api/v1/drafts/102"}));
    screenshot("06-deleted");

    // Log out from the account page.
    layout().setSelection(MainLayout::accountTag);
    ASSERT_NE(accountPage(), nullptr);
    ASSERT_TRUE(waitFor([&] { return accountPage()->detailsView() && accountPage()->store()->accountDetails(); }));
    screenshot("07-account");
    QTest::mouseClick(accountPage()->detailsView()->logoutButton(), Qt::LeftButton);
    QMessageBox *logOut = accountPage()->detailsView()->logoutQuestion();
    ASSERT_NE(logOut, nullptr);
    auto *confirmLogOut = logOut->findChild<QPushButton *>("confirmLogOut");
    ASSERT_NE(confirmLogOut, nullptr);
    QTest::mouseClick(confirmLogOut, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return accountPage() && accountPage()->loginView(); }));
    EXPECT_TRUE(container->viewContext().fetchAccounts().objects.empty());
    EXPECT_FALSE(layout().loggedIn());
    EXPECT_FALSE(window->postsAction()->isEnabled());
    EXPECT_EQ(layout().placeholder()->titleText(), "Log in to continue");
    EXPECT_FALSE(layout().appViewModel()->hasError()) << layout().appViewModel()->errorTitle().toStdString();
    screenshot("08-logged-out-again");
}
