/*
 * Checks that every visible control a screen reader can reach in the main window has a spoken name
 * that is neither blank nor an icon's file name. The check runs logged out, with the walkthrough
 * sheet over the login form and both of the form's busy states on. It runs again logged in, on the
 * account page once its details list is built. The fixture clears the clipboard before each test.
 * showWindow builds and exposes the window. namelessControls walks the widget tree and reports
 * each offender as its class name followed by the quoted name it was given.
 */
#include "support/StoreAndServiceFixture.h"

#include "Model/ManagedObjectContext.h"
#include "Shared/AccountPage/AccountDetailsList.h"
#include "Shared/AccountPage/AccountDetailsView.h"
#include "Shared/AccountPage/AccountPageView.h"
#include "Shared/AccountPage/LoginFormView.h"
#include "Shared/AccountPage/LoginView.h"
#include "Shared/App/MainLayout.h"
#include "Shared/App/MainWindow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QProgressBar>
#include <QRegularExpression>

using namespace scrivo;
using namespace scrivo::test;

namespace {

// Adds a window helper to the shared store-and-service fixture; the clipboard is emptied so each
// test starts without text left by an earlier one.
class AccessibleNamesTest : public StoreAndServiceTest {
protected:
    void SetUp() override
    {
        StoreAndServiceTest::SetUp();
        QGuiApplication::clipboard()->clear();
    }

    // The caller owns the window; a window that never gets exposed only records a failed
    // expectation, so the test still gets a window back and goes on.
    std::unique_ptr<MainWindow> showWindow()
    {
        auto window = std::make_unique<MainWindow>(context(), MainWindow::Hooks{});
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
};

// What a screen reader says for each control shown in `top` (and the windows
// it owns) that says nothing, or only an icon's file name.
std::vector<std::string> namelessControls(QWidget &top)
{
    // Matches lowercase words joined by dots, such as "doc.on.doc", and not "Log in"; a name like
    // that is read out as an icon's file name, so it counts as nameless.
    static const QRegularExpression symbolName(QStringLiteral("^[a-z]+(\\.[a-z]+)+$"));
    std::vector<std::string> nameless;
    for (QWidget *widget : top.findChildren<QWidget *>()) {
        // A widget counts as a control if Tab can reach it, or if it is a button or a progress
        // bar, which can lack tab focus and still be announced.
        const bool control = (widget->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton *>(widget)
                             || qobject_cast<QProgressBar *>(widget);
        if (!control || !widget->isVisible())
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        // A widget with no accessible interface gets an empty name, so it is reported rather than
        // skipped.
        const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
        if (name.trimmed().isEmpty() || symbolName.match(name).hasMatch())
            nameless.push_back(std::string(widget->metaObject()->className()) + " '" + name.toStdString() + "'");
    }
    return nameless;
}

} // namespace

TEST_F(AccessibleNamesTest, EveryControlHasANameAScreenReaderCanSay)
{
    // Logged out, with the walkthrough over the login form, both busy.
    auto window = showWindow();
    // The walkthrough sheet appears later than the window, so the first check waits for it;
    // otherwise the controls under it would be checked without it.
    ASSERT_TRUE(waitFor([&] { return window->layoutView()->walkthroughSheet() != nullptr; }));
    auto *page = qobject_cast<AccountPageView *>(window->layoutView()->middlePage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(namelessControls(*window), std::vector<std::string>{});
    // The sheet gets its own pass, so its controls are checked directly and not only through the
    // window's tree.
    EXPECT_EQ(namelessControls(*window->layoutView()->walkthroughSheet()), std::vector<std::string>{});
    LoginFormView *form = page->loginView()->form();
    // Both busy states are turned on at once so that whatever replaces the two buttons while busy
    // is checked as well.
    form->setLoading(true);
    form->setSendingEmailRequest(true);
    EXPECT_EQ(namelessControls(*window), std::vector<std::string>{});

    // Logged in, on the account page with its details.
    storeAccount(loginAccount.sid);
    window->layoutView()->setSelection(MainLayout::accountTag);
    // The middle page is looked up again rather than trusting the pointer taken while logged out.
    page = qobject_cast<AccountPageView *>(window->layoutView()->middlePage());
    ASSERT_NE(page, nullptr);
    // Details come from the fake service later, so the check waits until the details view has
    // built its list.
    ASSERT_TRUE(waitFor([&] { return page->detailsView() && page->detailsView()->list(); }));
    EXPECT_EQ(namelessControls(*window), std::vector<std::string>{});
}
