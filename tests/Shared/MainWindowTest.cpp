/*
 * Tests the main window against the account rows in the fixture's database context. Each test
 * builds a MainWindow over that context and changes its accounts by inserting or deleting rows and
 * saving. It then lets the event loop run, with qWait or waitFor, before looking at what the
 * window shows, because the window reacts to a saved change only after events are processed. The
 * fixture's SetUp marks the startup walkthrough as done, so its sheet appears only where a test
 * clears that flag again.
 */
#include "ShellFixture.h"

#include "Model/ManagedObjectContext.h"
#include "Shared/AccountPage/AccountPageStore.h"
#include "Shared/AccountPage/AccountPageView.h"
#include "Shared/AppViewModel.h"
#include "Shared/MainWindow.h"
#include "Shared/NoPostSelected.h"
#include "Shared/StartupWalkthrough/StartupWalkthroughSheet.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

using namespace scrivo;
using namespace scrivo::test;

namespace {

// Fixture that shows an active main window and offers three probes of what its middle column and
// sidebar display.
class MainWindowTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The clipboard is shared by the whole process; clearing it keeps text copied in one test
        // from being seen in the next.
        QGuiApplication::clipboard()->clear();
        // The walkthrough was seen already; its sheet is tested on its own.
        context().insertAppConfig()->setStartupWalkthroughDone(true);
        // save() returns an error only on failure, so an empty optional means the config row was
        // written.
        ASSERT_FALSE(context().save().has_value());
    }

    std::unique_ptr<MainWindow> showWindow()
    {
        auto window = std::make_unique<MainWindow>(context(), MainWindow::Hooks{});
        window->show();
        // Shortcuts sent with QTest::keySequence reach only the active window, so the window is
        // made active and the wait confirms it.
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }

    static bool showsAccountPage(MainWindow &w)
    {
        // The account page is recognised by its type; a missing middle page casts to null and
        // counts as not shown.
        return qobject_cast<AccountPageView *>(w.layoutView()->middlePage()) != nullptr;
    }
    static bool showsDraftsPage(MainWindow &w)
    {
        // The drafts page is recognised by its objectName, after checking that a middle page
        // exists at all.
        return w.layoutView()->middlePage() && w.layoutView()->middlePage()->objectName() == "draftsPage";
    }
    static bool postsEnabledInSidebar(MainWindow &w)
    {
        // Row 0 of the sidebar is Posts; row 2 is Account, as the shortcut test shows.
        return w.layoutView()->sidebar()->item(0)->flags().testFlag(Qt::ItemIsEnabled);
    }
};

} // namespace

TEST_F(MainWindowTest, PostsAndTheMiddleColumnFollowTheStoredAccounts)
{
    auto window = showWindow();
    NoPostSelected *placeholder = window->layoutView()->placeholder();
    struct Step {
        const char *name;
        int accounts;
    };
    // Logged out, logged in, two accounts, logged out again: no restart.
    for (const Step &step : {Step{"none", 0}, Step{"one", 1}, Step{"two", 2}, Step{"none again", 0}}) {
        SCOPED_TRACE(step.name);
        // Every step starts from no accounts and inserts exactly step.accounts rows, with sids
        // "sid-0", "sid-1" and so on.
        for (const auto &account : context().fetchAccounts().objects)
            context().deleteObject(account);
        for (int i = 0; i < step.accounts; ++i)
            context().insertAccount()->setPlumewaySid("sid-" + std::to_string(i));
        ASSERT_FALSE(context().save().has_value());
        // Lets the window handle the saved change before anything is checked.
        QTest::qWait(0);

        // Any number of accounts above zero counts as logged in, so the two-account step expects
        // the same results as the one-account step.
        const bool loggedIn = step.accounts > 0;
        EXPECT_EQ(window->layoutView()->loggedIn(), loggedIn);
        EXPECT_EQ(window->postsAction()->isEnabled(), loggedIn);
        EXPECT_EQ(postsEnabledInSidebar(*window), loggedIn);
        EXPECT_TRUE(window->accountAction()->isEnabled());
        EXPECT_EQ(showsDraftsPage(*window), loggedIn);
        EXPECT_EQ(showsAccountPage(*window), !loggedIn);
        EXPECT_EQ(placeholder->pictureName(), loggedIn ? "my_documents" : "login");
        EXPECT_EQ(placeholder->titleText(), loggedIn ? "Ready when you are." : "Log in to continue");
        EXPECT_EQ(placeholder->subtitleText(), loggedIn ? "Select a post to begin writing." : "");
    }
    // Checked after the last step, which is logged out: the tooltip still gives the writing hint,
    // whatever the state.
    EXPECT_EQ(placeholder->toolTip(), "Select a post to begin writing");
}

TEST_F(MainWindowTest, MenuCommandsAndShortcutsChooseTheSidebarEntry)
{
    auto window = showWindow();
    MainLayout *layout = window->layoutView();
    EXPECT_EQ(window->postsAction()->shortcut(), QKeySequence("Ctrl+Shift+P"));
    EXPECT_EQ(window->accountAction()->shortcut(), QKeySequence("Ctrl+Shift+A"));
    EXPECT_EQ(window->settingsAction()->shortcut(), QKeySequence("Ctrl+,"));

    // Logged out: only "Account" does anything.
    QTest::keySequence(window.get(), QKeySequence("Ctrl+Shift+P"));
    // Posts is disabled while logged out, so its shortcut leaves the selection empty.
    EXPECT_EQ(layout->selection(), std::nullopt);
    QTest::keySequence(window.get(), QKeySequence("Ctrl+Shift+A"));
    EXPECT_EQ(layout->selection(), MainLayout::accountTag);
    EXPECT_TRUE(showsAccountPage(*window));
    EXPECT_EQ(layout->sidebar()->currentItem(), layout->sidebar()->item(2));

    storeAccount("sid");
    // Gives the window a turn to enable Posts for the new account before its shortcut is pressed.
    QTest::qWait(0);
    QTest::keySequence(window.get(), QKeySequence("Ctrl+Shift+P"));
    EXPECT_EQ(layout->selection(), MainLayout::postsTag);
    EXPECT_TRUE(showsDraftsPage(*window));
    EXPECT_EQ(layout->sidebar()->currentItem(), layout->sidebar()->item(0));

    // Choosing in the sidebar writes the same value the menu reads.
    layout->sidebar()->setCurrentRow(2);
    EXPECT_EQ(layout->selection(), MainLayout::accountTag);

    // The "Format" menu waits for an editor.
    ASSERT_FALSE(window->formatMenu()->actions().isEmpty());
    for (QAction *action : window->formatMenu()->actions())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();

    // "Settings…" runs the hook it was given.
    int opened = 0;
    MainWindow::Hooks hooks;
    hooks.openSettings = [&] { ++opened; };
    // A second window is built with its own hooks, so that triggering "Settings…" can be counted,
    // here exactly once.
    MainWindow other(context(), std::move(hooks));
    other.settingsAction()->trigger();
    EXPECT_EQ(opened, 1);
}

TEST_F(MainWindowTest, OneErrorAlertReplacedInPlaceAndClearedOnDismissal)
{
    auto window = showWindow();
    auto vm = window->layoutView()->appViewModel();
    auto report = vm->errorHandler();
    report(ScrivoError{"first"});
    // The alert is shown asynchronously after the report, so the test waits for it to appear.
    ASSERT_TRUE(waitFor([&] { return window->layoutView()->errorAlert() != nullptr; }));
    QMessageBox *alert = window->layoutView()->errorAlert();
    EXPECT_EQ(alert->text(), "Error: first");

    // Looks like HTML, shown as it stands.
    report(ScrivoError{"<b>second</b> &amp;"});
    ASSERT_TRUE(waitFor([&] { return alert->text() != "Error: first"; }));
    // A second report replaces the text in the same message box, and no new box is opened.
    EXPECT_EQ(window->layoutView()->errorAlert(), alert);
    EXPECT_EQ(alert->text(), "Error: <b>second</b> &amp;");
    // Plain text format makes markup appear literally: the entity stays "&amp;" and the tags stay
    // visible.
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->findChildren<QMessageBox *>().size(), 1);

    alert->button(QMessageBox::Ok)->click();
    // Clicking OK clears the error flag, yet the last message is still readable from
    // scrivoError().
    EXPECT_FALSE(vm->hasError());
    ASSERT_TRUE(waitFor([&] { return window->layoutView()->errorAlert() == nullptr; }));
    EXPECT_EQ(vm->scrivoError()->msg, "<b>second</b> &amp;");

    // The plain message alert.
    vm->showAlert(QStringLiteral("<i>note</i>"));
    ASSERT_TRUE(waitFor([&] { return window->layoutView()->messageAlert() != nullptr; }));
    EXPECT_EQ(window->layoutView()->messageAlert()->text(), "<i>note</i>");
    EXPECT_EQ(window->layoutView()->messageAlert()->textFormat(), Qt::PlainText);
}

TEST_F(MainWindowTest, LoggingInAndOutThroughTheAccountPage)
{
    auto window = showWindow();
    auto *page = qobject_cast<AccountPageView *>(window->layoutView()->middlePage());
    ASSERT_NE(page, nullptr);
    // Logs in with the fixture's account; success moves the middle column to the drafts page.
    page->store()->login(loginAccount.email, loginAccount.password);
    ASSERT_TRUE(waitFor([&] { return showsDraftsPage(*window); }));
    EXPECT_TRUE(window->postsAction()->isEnabled());

    window->layoutView()->setSelection(MainLayout::accountTag);
    auto *accountPage = qobject_cast<AccountPageView *>(window->layoutView()->middlePage());
    ASSERT_NE(accountPage, nullptr);
    // Waiting for the account's name makes sure the account details have loaded before logging
    // out.
    ASSERT_TRUE(waitFor([&] { return accountPage->title() == "Ada Writer"; }));
    accountPage->store()->logout();
    QTest::qWait(0);
    EXPECT_FALSE(window->postsAction()->isEnabled());
    EXPECT_EQ(window->layoutView()->placeholder()->pictureName(), "login");
    EXPECT_TRUE(errors.empty());
}

TEST_F(MainWindowTest, WalkthroughSheetOnlyOverTheLoggedOutAccountPage)
{
    // Clears the flag that SetUp set, so the sheet is due to be shown.
    context().fetchAppConfigs().objects.at(0)->setStartupWalkthroughDone(false);
    ASSERT_FALSE(context().save().has_value());
    auto window = showWindow();
    ASSERT_TRUE(waitFor([&] { return window->layoutView()->walkthroughSheet() != nullptr; }));
    storeAccount("sid");
    ASSERT_TRUE(waitFor([&] { return window->layoutView()->walkthroughSheet() == nullptr; }));
    // The sheet is hidden only because the page changed: the view model still wants the
    // walkthrough shown.
    EXPECT_TRUE(window->layoutView()->appViewModel()->showStartupWalkthrough());
    // Back with the logged-out page.
    for (const auto &account : context().fetchAccounts().objects)
        context().deleteObject(account);
    ASSERT_FALSE(context().save().has_value());
    ASSERT_TRUE(waitFor([&] { return window->layoutView()->walkthroughSheet() != nullptr; }));

    // "Done" hides it for this run only.
    auto *sheet = qobject_cast<StartupWalkthroughSheet *>(window->layoutView()->walkthroughSheet());
    ASSERT_NE(sheet, nullptr);
    sheet->doneButton()->click();
    QTest::qWait(0);
    EXPECT_EQ(window->layoutView()->walkthroughSheet(), nullptr);
    EXPECT_FALSE(window->layoutView()->appViewModel()->showStartupWalkthrough());
    // "Done" clears only the view model's flag, and the stored config stays false, so a later run
    // shows the sheet again.
    EXPECT_FALSE(context().fetchAppConfigs().objects.at(0)->startupWalkthroughDone());
}
