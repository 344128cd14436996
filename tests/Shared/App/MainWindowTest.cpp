/*
 * Checks the main window built over the stored context: the sidebar, the menu actions and the
 * middle column follow the stored accounts live, and the window shows its alerts, logs in and out,
 * shows the startup walkthrough sheet and times its first appearance, colours the account link and
 * keeps within the screen. SetUp clears the clipboard and stores the walkthrough as seen, so only
 * tests that reset that flag get the sheet. Helpers tell the middle page apart by type or object
 * name and read sidebar rows by position: row 0 is Posts and row 2 is Account, as the shortcut
 * test shows.
 */
#include "support/StoreAndServiceFixture.h"

#include "Model/ManagedObjectContext.h"
#include "Shared/AccountPage/AccountDetailsList.h"
#include "Shared/AccountPage/AccountDetailsView.h"
#include "Shared/AccountPage/AccountPageStore.h"
#include "Shared/AccountPage/AccountPageView.h"
#include "Shared/App/AppViewModel.h"
#include "Shared/App/MainWindow.h"
#include "Shared/App/NoPostSelected.h"
#include "Shared/App/StoreProblemBar.h"
#include "Shared/SettingsPage/SettingsPageStore.h"
#include "Shared/StartupWalkthrough/NavigationArrow.h"
#include "Shared/StartupWalkthrough/StartupWalkthrough.h"
#include "Shared/StartupWalkthrough/StartupWalkthroughSheet.h"
#include "Shared/StartupWalkthrough/WelcomeSplash.h"
#include "Shared/State/FirstShow.h"
#include "Shared/Views/CrossPlatformLink.h"
#include "Shared/Views/PageTitle.h"
#include "Shared/Views/PlainText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

using namespace scrivo;
using namespace scrivo::test;

namespace {

class MainWindowTest : public StoreAndServiceTest {
protected:
    void SetUp() override
    {
        StoreAndServiceTest::SetUp();
        // The clipboard is shared by the whole process, so text copied by an earlier test cannot
        // pass for this one's.
        QGuiApplication::clipboard()->clear();
        // The walkthrough was seen already; its sheet is tested on its own.
        context().insertAppConfig()->setStartupWalkthroughDone(true);
        // save() returns an error only when it fails, so an empty optional means the flag is
        // stored.
        ASSERT_FALSE(context().save().has_value());
    }

    std::unique_ptr<MainWindow> showWindow()
    {
        // Empty hooks: the settings action has nothing to run in these windows.
        auto window = std::make_unique<MainWindow>(context(), MainWindow::Hooks{});
        window->show();
        QApplication::setActiveWindow(window.get());
        // EXPECT rather than ASSERT, since a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }

    static bool showsAccountPage(MainWindow &w)
    {
        return qobject_cast<AccountPageView *>(w.layoutView()->middlePage()) != nullptr;
    }
    static bool showsDraftsPage(MainWindow &w)
    {
        return w.layoutView()->middlePage() && w.layoutView()->middlePage()->objectName() == "draftsPage";
    }
    // The account page, chosen in the sidebar, once its details are shown.
    static AccountPageView *accountPageWithDetails(MainWindow &w)
    {
        w.layoutView()->setSelection(MainLayout::accountTag);
        auto *page = qobject_cast<AccountPageView *>(w.layoutView()->middlePage());
        // Up to ten seconds for the details view and its list; null when the middle page is not
        // the account page or they never come.
        if (!page || !QTest::qWaitFor([&] { return page->detailsView() && page->detailsView()->list(); }, 10000))
            return nullptr;
        return page;
    }
    static bool postsEnabledInSidebar(MainWindow &w)
    {
        // Row 0 is the Posts entry; its enabled flag follows login.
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
        // Each step replaces the stored accounts, and one save lets the window react.
        for (const auto &account : context().fetchAccounts().objects)
            context().deleteObject(account);
        for (int i = 0; i < step.accounts; ++i)
            context().insertAccount()->setPlumewaySid("sid-" + std::to_string(i));
        ASSERT_FALSE(context().save().has_value());
        // A zero wait lets the window's queued reactions to the save run before the checks.
        QTest::qWait(0);

        const bool loggedIn = step.accounts > 0;
        EXPECT_EQ(window->layoutView()->loggedIn(), loggedIn);
        EXPECT_EQ(window->postsAction()->isEnabled(), loggedIn);
        EXPECT_EQ(postsEnabledInSidebar(*window), loggedIn);
        EXPECT_TRUE(window->accountAction()->isEnabled());
        EXPECT_EQ(showsDraftsPage(*window), loggedIn);
        EXPECT_EQ(showsAccountPage(*window), !loggedIn);
        // Logged in, the placeholder invites choosing a post; logged out it asks for a login and
        // has no subtitle.
        EXPECT_EQ(placeholder->pictureName(), loggedIn ? "my_documents" : "login");
        EXPECT_EQ(placeholder->titleText(), loggedIn ? "Ready when you are." : "Log in to continue");
        EXPECT_EQ(placeholder->subtitleText(), loggedIn ? "Select a post to begin writing." : "");
    }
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
    // Logged out, the posts shortcut changes nothing, so the selection stays empty.
    EXPECT_EQ(layout->selection(), std::nullopt);
    QTest::keySequence(window.get(), QKeySequence("Ctrl+Shift+A"));
    EXPECT_EQ(layout->selection(), MainLayout::accountTag);
    EXPECT_TRUE(showsAccountPage(*window));
    EXPECT_EQ(layout->sidebar()->currentItem(), layout->sidebar()->item(2));

    // A session the service knows: the account page then loads without an alert,
    // which would take the keyboard from the window.
    storeAccount(loginAccount.sid);
    QTest::qWait(0);
    QTest::keySequence(window.get(), QKeySequence("Ctrl+Shift+P"));
    EXPECT_EQ(layout->selection(), MainLayout::postsTag);
    EXPECT_TRUE(showsDraftsPage(*window));
    EXPECT_EQ(layout->sidebar()->currentItem(), layout->sidebar()->item(0));

    // Choosing in the sidebar writes the same value the menu reads.
    layout->sidebar()->setCurrentRow(2);
    // Row and tag are one value seen two ways, so choosing row 2 reads back as accountTag.
    EXPECT_EQ(layout->selection(), MainLayout::accountTag);

    // The "Format" menu waits for an editor.
    ASSERT_FALSE(window->formatMenu()->actions().isEmpty());
    for (QAction *action : window->formatMenu()->actions())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();

    // "Settings…" runs the hook it was given.
    int opened = 0;
    MainWindow::Hooks hooks;
    hooks.openSettings = [&] { ++opened; };
    // A second window, never shown, is enough to check the hook, as its action is triggered
    // directly.
    MainWindow other(context(), std::move(hooks));
    other.settingsAction()->trigger();
    EXPECT_EQ(opened, 1);
}

TEST_F(MainWindowTest, OneErrorAlertReplacedInPlaceAndClearedOnDismissal)
{
    auto window = showWindow();
    auto vm = window->appViewModel();
    auto report = vm->errorHandler();
    report(ScrivoError{"first"});
    // The alert comes after the report, not within it, so it is waited for.
    ASSERT_TRUE(waitFor([&] { return window->layoutView()->errorAlert() != nullptr; }));
    QMessageBox *alert = window->layoutView()->errorAlert();
    EXPECT_EQ(alert->text(), "Error: first");

    // Looks like HTML, shown as it stands.
    report(ScrivoError{"<b>second</b> &amp;"});
    // The second report rewrites the same alert rather than opening another: checked by identity
    // and by there being one QMessageBox child.
    ASSERT_TRUE(waitFor([&] { return alert->text() != "Error: first"; }));
    EXPECT_EQ(window->layoutView()->errorAlert(), alert);
    EXPECT_EQ(alert->text(), "Error: <b>second</b> &amp;");
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->findChildren<QMessageBox *>().size(), 1);

    // Ok clears hasError, yet scrivoError keeps the last message.
    alert->button(QMessageBox::Ok)->click();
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
    // Logging in through the page's store with the fake's credentials moves the middle column to
    // the drafts page.
    page->store()->login(loginAccount.email, loginAccount.password);
    ASSERT_TRUE(waitFor([&] { return showsDraftsPage(*window); }));
    EXPECT_TRUE(window->postsAction()->isEnabled());

    window->layoutView()->setSelection(MainLayout::accountTag);
    auto *accountPage = qobject_cast<AccountPageView *>(window->layoutView()->middlePage());
    ASSERT_NE(accountPage, nullptr);
    ASSERT_TRUE(waitFor([&] { return accountPage->title() == "Ada Writer"; }));
    accountPage->store()->logout();
    // The zero wait lets the window disable Posts and show the login placeholder again; nothing is
    // reported as an error on the way.
    QTest::qWait(0);
    EXPECT_FALSE(window->postsAction()->isEnabled());
    EXPECT_EQ(window->layoutView()->placeholder()->pictureName(), "login");
    EXPECT_TRUE(errors.empty());
}

TEST_F(MainWindowTest, WalkthroughSheetOnlyOverTheLoggedOutAccountPage)
{
    // The flag is reset so the sheet is due at this start.
    context().fetchAppConfigs().objects.at(0)->setStartupWalkthroughDone(false);
    ASSERT_FALSE(context().save().has_value());
    auto window = showWindow();
    ASSERT_TRUE(waitFor([&] { return window->layoutView()->walkthroughSheet() != nullptr; }));
    storeAccount("sid");
    ASSERT_TRUE(waitFor([&] { return window->layoutView()->walkthroughSheet() == nullptr; }));
    // The sheet went with the login, but the view model still wants it, so it returns with the
    // logged-out page.
    EXPECT_TRUE(window->appViewModel()->showStartupWalkthrough());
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
    // Gone after the zero wait and no longer wanted this run, while the stored flag stays false
    // for the next start.
    EXPECT_EQ(window->layoutView()->walkthroughSheet(), nullptr);
    EXPECT_FALSE(window->appViewModel()->showStartupWalkthrough());
    EXPECT_FALSE(context().fetchAppConfigs().objects.at(0)->startupWalkthroughDone());
}

// At the program's start the sheet is not built before the window is on the
// screen; the window's first frame lets it (and whatever else waited) come.
TEST_F(MainWindowTest, AtTheStartTheWalkthroughSheetComesOnceTheWindowHasBeenDrawn)
{
    context().fetchAppConfigs().objects.at(0)->setStartupWalkthroughDone(false);
    ASSERT_FALSE(context().save().has_value());
    // Long enough that only the window's drawing can end it.
    FirstShow::hold(std::chrono::hours(1));
    // With FirstShow held for an hour, only the window's first drawing can release what waits on
    // it.
    bool ranAfterDrawing = false;
    auto window = std::make_unique<MainWindow>(context(), MainWindow::Hooks{});
    FirstShow::after(window.get(), [&] { ranAfterDrawing = true; });
    window->show();
    // show() itself builds no sheet and runs no waiting callback.
    EXPECT_EQ(window->layoutView()->walkthroughSheet(), nullptr) << "not while the window is being shown";
    EXPECT_FALSE(ranAfterDrawing);

    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(waitFor([&] { return window->layoutView()->walkthroughSheet() != nullptr; }));
    EXPECT_TRUE(ranAfterDrawing);
    // Once the window is drawn, the hold is lifted and both the sheet and the callback have come.
    EXPECT_FALSE(FirstShow::held());
}

TEST_F(MainWindowTest, AccountLinkFollowsTheHighlightColourLive)
{
    storeAccount(loginAccount.sid);
    auto window = showWindow();
    AccountPageView *page = accountPageWithDetails(*window);
    ASSERT_NE(page, nullptr);
    CrossPlatformLink *link = page->detailsView()->accountLink();
    ASSERT_NE(link, nullptr);
    // The link's text colour starts as the red highlight.
    EXPECT_EQ(link->palette().color(QPalette::ButtonText), HighlightColors::red());

    SettingsPageStore settings(context());
    // Each change is checked with no wait, so palette and link follow within update(); ending on
    // red leaves the setting as it began.
    for (const QColor &colour : {HighlightColors::green(), HighlightColors::purple(), HighlightColors::red()}) {
        settings.update([&](AppConfig &c) { c.setHighlightColor(colour); });
        EXPECT_EQ(window->palette().color(QPalette::Highlight), colour);
        EXPECT_EQ(link->palette().color(QPalette::ButtonText), colour) << colour.name().toStdString();
    }
}

// A long name is cut in the title, with all of it in the tool tip; the
// window keeps its width and "Log Out" stays inside it.
TEST_F(MainWindowTest, LongUserNamesNeitherWidenTheWindowNorPushLogOutAway)
{
    storeAccount(loginAccount.sid);
    auto window = showWindow();
    const QRect screen = window->screen()->availableGeometry();
    for (int length : {69, 230}) {
        SCOPED_TRACE(length);
        std::string name;
        // Letters run a to z by position with a space at every seventh place, so a name begins
        // "abcdef hijklm opq".
        while (name.size() < std::size_t(length))
            name += name.size() % 7 == 6 ? ' ' : char('a' + name.size() % 26);
        auto json = scrivo::testing::sampleAccountDetails();
        json["user"]["name"] = name;
        // The fake's publish page carries the account details under that name.
        fake.on("GET", "/publish", scrivo::testing::Reply::text(200, scrivo::testing::publishPage(json), "text/html"));
        // Clearing the selection first makes choosing Account again a fresh selection for the new
        // name.
        window->layoutView()->setSelection(std::nullopt);
        const int widthBefore = window->width();

        AccountPageView *page = accountPageWithDetails(*window);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(waitFor([&] { return page->title() == QString::fromStdString(name); }));
        // Each layout that takes in a new size asks its parent's layout in
        // turn; this lets the request climb from the title to the window.
        for (int level = 0; level < 16; ++level)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(window->width(), widthBefore);
        // Besides keeping its width, the window still asks for no more width than the screen has.
        EXPECT_LE(window->minimumSizeHint().width(), screen.width());
        auto *title = page->findChild<PageTitle *>(QStringLiteral("pageTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->toolTip(), plainToolTip(QString::fromStdString(name)));
        // The shown text fits within the title's width, so the name is shortened rather than
        // widening the title.
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());
        QPushButton *logOut = page->detailsView()->logoutButton();
        // Log Out's rectangle, mapped into window coordinates, must lie wholly inside the window.
        const QRect logOutInWindow(logOut->mapTo(window.get(), QPoint(0, 0)), logOut->size());
        EXPECT_TRUE(window->rect().contains(logOutInWindow));
    }
}

// The test screen is 1366 by 768 (tests/support/screen-1366x768.json).
TEST_F(MainWindowTest, FitsA1366By768ScreenWithEveryWalkthroughControlReachable)
{
    context().fetchAppConfigs().objects.at(0)->setStartupWalkthroughDone(false);
    ASSERT_FALSE(context().save().has_value());
    auto window = showWindow();
    const QRect screen = window->screen()->availableGeometry();
    // Stops if the screen is not the size this test is written for.
    ASSERT_EQ(screen.size(), QSize(1366, 768));
    EXPECT_TRUE(screen.contains(window->frameGeometry())) << "window " << window->frameGeometry().width() << "x"
                                                          << window->frameGeometry().height();

    ASSERT_TRUE(waitFor([&] { return window->layoutView()->walkthroughSheet() != nullptr; }));
    auto *sheet = qobject_cast<StartupWalkthroughSheet *>(window->layoutView()->walkthroughSheet());
    ASSERT_NE(sheet, nullptr);
    // The sheet is a window of its own, so it is activated and waited for separately.
    QApplication::setActiveWindow(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    EXPECT_TRUE(screen.contains(sheet->frameGeometry()))
        << "sheet " << sheet->frameGeometry().width() << "x" << sheet->frameGeometry().height();

    // Each control, reached with Tab as a keyboard user would, lies whole on
    // the screen and in the sheet's visible part.
    const auto onScreen = [&](QWidget *control) {
        // The control shows whole when its visible region's bounding box equals its full rect,
        // nothing clipped by a scroll area or the sheet's edge; its global rect must also lie on
        // the screen.
        const QRect shown = control->visibleRegion().boundingRect();
        return shown == control->rect() && screen.contains(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
    };
    QPushButton *done = sheet->doneButton();
    QWidget *arrow = sheet->walkthrough()->welcomeSplash()->forwardArrow();
    // What the walkthrough points at shows at once, before any scrolling.
    EXPECT_TRUE(waitFor([&] { return onScreen(arrow); }));
    // Focus starts on Done; one Tab must take it to the splash's forward arrow.
    done->setFocus();
    EXPECT_TRUE(onScreen(done));
    QTest::keyClick(done, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), arrow);
    EXPECT_TRUE(onScreen(arrow));

    // Space on the arrow ends the walkthrough and, unlike Done, stores it as done.
    QTest::keyClick(arrow, Qt::Key_Space);
    EXPECT_FALSE(window->appViewModel()->showStartupWalkthrough());
    EXPECT_TRUE(context().fetchAppConfigs().objects.at(0)->startupWalkthroughDone());
}

// Nothing can be stored on this computer: the words stand over the three
// columns for the whole run, as plain text (the reason names a path), and
// never take the keyboard; while the store is on disk there is no bar.
TEST_F(MainWindowTest, ABarOverTheColumnsSaysWhyNothingIsStored)
{
    auto window = showWindow();
    StoreProblemBar *bar = window->storeProblemBar();
    EXPECT_FALSE(bar->isVisible());

    // Focus is noted so the bar can be shown not to take it.
    QWidget *focused = QApplication::focusWidget();
    // Markup in the path checks that the bar shows text as plain.
    const QString reason = QStringLiteral("Cannot write in the data folder /home/<b>a</b>/Scrivo: Permission denied");
    window->sayNothingIsStored(reason);
    ASSERT_TRUE(bar->isVisible());
    // The bar's text is exactly StoreProblemBar::text of the reason: a fixed opening with the
    // reason itself after it.
    EXPECT_EQ(bar->message()->text(), StoreProblemBar::text(reason));
    EXPECT_TRUE(bar->message()->text().startsWith(QStringLiteral("Nothing can be stored on this computer. ")));
    EXPECT_TRUE(bar->message()->text().contains(reason));
    EXPECT_EQ(bar->message()->textFormat(), Qt::PlainText);
    EXPECT_EQ(QApplication::focusWidget(), focused);
    // Both points are in window coordinates, so comparing their y values puts the bar's bottom
    // edge above the columns' top.
    const QPoint barBottom = bar->mapTo(window.get(), QPoint(0, bar->height()));
    const QPoint columnsTop = window->layoutView()->mapTo(window.get(), QPoint(0, 0));
    EXPECT_LE(barBottom.y(), columnsTop.y()) << "over the columns, not over what they show";
    // Nine tenths in integer arithmetic, e.g. columns 1000 wide ask for a bar of at least 900.
    EXPECT_GE(bar->width(), window->layoutView()->width() * 9 / 10) << "across the window";
}

// Unsaved changes that could not be read: the same bar says so and names the
// file they are kept in, as plain text, each beside what else it says.
TEST_F(MainWindowTest, TheBarOverTheColumnsSaysWhereUnreadableTextIsKept)
{
    auto window = showWindow();
    StoreProblemBar *bar = window->storeProblemBar();
    QWidget *focused = QApplication::focusWidget();
    const QString path = QStringLiteral("/home/<b>a</b>/Scrivo/Journal.sqlite.unreadable-20240501-090000");
    window->sayUnsavedTextIsUnreadable(path, QStringLiteral("database disk image is malformed"));
    ASSERT_TRUE(bar->isVisible());
    const QString unreadable =
        StoreProblemBar::unreadableText(path, QStringLiteral("database disk image is malformed"));
    // Exactly the unreadable text made from the path and the reason, with the same plain-text
    // format and untouched focus as before.
    EXPECT_EQ(bar->message()->text(), unreadable);
    EXPECT_TRUE(unreadable.startsWith(QStringLiteral("Unsaved changes kept on this computer could not be read")));
    EXPECT_TRUE(unreadable.endsWith(QStringLiteral("They are kept in %1.").arg(path)));
    EXPECT_EQ(bar->message()->textFormat(), Qt::PlainText);
    EXPECT_EQ(QApplication::focusWidget(), focused);

    // Said second, the nothing-stored line still leads the joined text; the two unreadable files
    // follow in the order they were said, one line each.
    window->sayNothingIsStored(QStringLiteral("Read-only file system"));
    const QString entry = StoreProblemBar::unreadableText(path + QStringLiteral("-2"), QStringLiteral("an edit"));
    window->sayUnsavedTextIsUnreadable(path + QStringLiteral("-2"), QStringLiteral("an edit"));
    EXPECT_EQ(bar->message()->text(),
              QStringList({StoreProblemBar::text(QStringLiteral("Read-only file system")), unreadable, entry})
                  .join(QLatin1Char('\n')));
}
