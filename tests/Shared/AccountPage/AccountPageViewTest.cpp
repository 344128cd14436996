/*
 * Tests the account page's widgets over the fake service: the title through login and loading,
 * Return and Ctrl+Return in the login form, and the link button's request body. It also covers the
 * details list's plain-text rows and language names, and the account link's subdomain check. The
 * remaining tests cover the logout question, when details are asked for again, the form's width,
 * and a login that cannot be saved. showPage builds a 600 by 700 page and makes it the active
 * window so key clicks and focus reach its fields. form returns null once the page shows details,
 * and requestsTo counts the requests the fake got for one path.
 */
#include "support/StoreAndServiceFixture.h"

#include "Model/ManagedObjectContext.h"
#include "Platform/UrlOpener.h"
#include "Shared/AccountPage/AccountDetailsList.h"
#include "Shared/AccountPage/AccountDetailsView.h"
#include "Shared/AccountPage/AccountPageStore.h"
#include "Shared/AccountPage/AccountPageView.h"
#include "Shared/AccountPage/LoginButton.h"
#include "Shared/AccountPage/LoginView.h"
#include "Shared/Views/AccountLink.h"
#include "Shared/Views/CrossPlatformLink.h"
#include "Shared/Views/LanguageName.h"
#include "Shared/Views/PlainText.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace scrivo;
using namespace scrivo::test;
using scrivo::testing::Reply;

namespace {

class AccountPageViewTest : public StoreAndServiceTest {
protected:
    void SetUp() override
    {
        StoreAndServiceTest::SetUp();
        QGuiApplication::clipboard()->clear();
    }

    std::unique_ptr<AccountPageView> showPage()
    {
        // The page is given the shared store and the error collector, so its failures land in
        // errors.
        auto page = std::make_unique<AccountPageView>(shared(), collectErrors());
        page->resize(600, 700);
        page->show();
        // Key clicks only reach a field in the active window, so the page is activated before any
        // test types.
        QApplication::setActiveWindow(page.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(page.get()));
        return page;
    }

    // Null when the page shows the logged-in side, which has no login view.
    LoginFormView *form(AccountPageView &page) { return page.loginView() ? page.loginView()->form() : nullptr; }

    std::size_t requestsTo(const std::string &path)
    {
        std::size_t n = 0;
        for (const auto &r : fake.requests())
            n += r.path == path;
        return n;
    }
};

PlumewayAccountDetails details(const nlohmann::json &json)
{
    return PlumewayAccountDetails::fromJson(json);
}

} // namespace

TEST_F(AccountPageViewTest, TitleFollowsLoginAndDetails)
{
    auto page = showPage();
    EXPECT_EQ(page->title(), "Log in to Plumeway");

    form(*page)->emailField()->setText(QString::fromStdString(loginAccount.email));
    form(*page)->passwordField()->setText(QString::fromStdString(loginAccount.password));
    form(*page)->loginButton()->button()->click();
    // The title changes on the click itself, before any answer.
    EXPECT_EQ(page->title(), "Loading...");
    // Stored account, details on their way, then the user's name.
    ASSERT_TRUE(waitFor([&] { return page->detailsView() != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return page->title() == "Ada Writer"; }));
    EXPECT_EQ(page->loginView(), nullptr);

    // Details whose user has no name leave "Loading...".
    auto nameless = scrivo::testing::sampleAccountDetails();
    // With the user's name removed, the title stays on "Loading..." even after the details have
    // arrived.
    nameless["user"].erase("name");
    fake.on("GET", "/publish", Reply::text(200, scrivo::testing::publishPage(nameless), "text/html"));
    // A second page opened while the account is stored starts on the details side and loads at
    // once.
    auto other = std::make_unique<AccountPageView>(shared(), collectErrors());
    other->show();
    EXPECT_EQ(other->title(), "Loading...");
    ASSERT_TRUE(waitFor([&] { return other->store()->accountDetails().has_value(); }));
    EXPECT_EQ(other->title(), "Loading...");
    EXPECT_TRUE(errors.empty());
}

TEST_F(AccountPageViewTest, CtrlReturnLogsInAndPlainReturnDoesNot)
{
    auto page = showPage();
    LoginFormView *f = form(*page);
    // The link section and the password section each have an address field; giving them different
    // text shows which one a request used.
    f->emailEmailField()->setText("link@example.com");
    f->emailField()->setText("typed@example.com");

    // Plain Return in any field sends nothing; in the password section's
    // address field it only writes "committed!".
    for (QLineEdit *field : {f->emailEmailField(), f->emailField(), f->passwordField()}) {
        ::testing::internal::CaptureStdout();
        field->setFocus();
        // Stdout is captured around each Return press so the test can tell which field printed
        // "committed!".
        QTest::keyClick(field, Qt::Key_Return);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("committed!") != std::string::npos, field == f->emailField());
    }
    // Letting queued events run first means a request sent by any Return would already be counted.
    QTest::qWait(0);
    EXPECT_EQ(fake.requestCount(), 0u);

    // Ctrl+Return, with the empty password: a password login.
    f->passwordField()->setFocus();
    // Ctrl+Return with an empty password field still sends a password login, with "" as the
    // password.
    QTest::keyClick(f->passwordField(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(page->store()->loading());
    EXPECT_FALSE(f->loginButton()->button()->isVisible());
    // While it runs, Ctrl+Return does nothing.
    QTest::keyClick(f->passwordField(), Qt::Key_Return, Qt::ControlModifier);
    // The single request in requestsTo shows that the second Ctrl+Return, pressed while loading,
    // was ignored.
    ASSERT_TRUE(waitFor([&] { return !errors.empty(); }));
    ASSERT_EQ(requestsTo("/api/v1/login"), 1u);
    const auto body = nlohmann::json::parse(fake.requests()[0].body);
    EXPECT_EQ(body["email"], "typed@example.com");
    EXPECT_EQ(body["password"], "");
    // After the failure the typed text stays and the button is back.
    EXPECT_EQ(f->emailField()->text(), "typed@example.com");
    EXPECT_TRUE(f->loginButton()->button()->isVisible());
}

TEST_F(AccountPageViewTest, TheLinkButtonSendsItsOwnAddressAndNoPassword)
{
    // Both replies are held by the gate, so the sending flag stays on across the two presses.
    auto gate = std::make_shared<scrivo::testing::Gate>();
    fake.on("POST", "/api/v1/email-login", Reply::json(200, "{}").heldBy(gate));
    auto page = showPage();
    LoginFormView *f = form(*page);
    f->emailEmailField()->setText("link@example.com");
    f->emailField()->setText("typed@example.com");
    f->passwordField()->setText("secret");
    f->sendEmailButton()->click();
    EXPECT_TRUE(page->store()->sendingGetLoginEmailRequest());
    EXPECT_TRUE(f->sendEmailButton()->text().isEmpty()); // the indicator took the label
    // It stays usable: a second press starts a second request.
    EXPECT_TRUE(f->sendEmailButton()->isEnabled());
    f->sendEmailButton()->click();
    ASSERT_TRUE(fake.waitForRequests(2));
    gate->open();
    ASSERT_TRUE(waitFor([&] { return !page->store()->sendingGetLoginEmailRequest(); }));
    // The label comes back once the last request is answered.
    EXPECT_EQ(f->sendEmailButton()->text(), "Send email with login link");
    for (const auto &request : fake.requests()) {
        const auto body = nlohmann::json::parse(request.body);
        // Every body uses the link section's address and has no password key, whatever the
        // password field holds.
        EXPECT_EQ(body["email"], "link@example.com");
        EXPECT_FALSE(body.contains("password"));
    }
    EXPECT_EQ(requestsTo("/api/v1/login"), 0u);
}

TEST_F(AccountPageViewTest, DetailsRowsAndLanguageNames)
{
    struct Case {
        const char *code;
        const char *locale;
        const char *name;
    };
    // languageDisplayName names a language in the locale's own language; under the "C" locale it
    // still gives English, and a code it cannot name is returned as it is.
    const Case cases[] = {
        {"en", "en_US", "English"},
        {"en", "fr_FR", "anglais"},
        {"de", "en_US", "German"},
        {"en", "C", "English"},  // an unconfigured system
        {"qqx", "en_US", "qqx"}, // no name for it: the code itself
        {"qqx", "fr_FR", "qqx"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(languageDisplayName(c.code, c.locale), c.name) << c.code << " in " << c.locale;

    auto json = scrivo::testing::sampleAccountDetails();
    json["user"].erase("email");
    // The bio holds markup and 300 extra characters, to check that it is shown as text and that
    // its tooltip is built by plainToolTip.
    json["user"]["bio"] = "<b>Bold</b> & a very long biography " + std::string(300, 'x');
    json["country"] = "<i>GB</i>";
    // The default locale decides the Language row, here "English".
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    AccountDetailsList list(details(json));
    // A user without an email gets an empty Email row rather than no row.
    EXPECT_EQ(list.value("Email")->text(), "");
    EXPECT_EQ(list.value("Language")->text(), "English");
    EXPECT_EQ(list.value("Country")->text(), "<i>GB</i>");
    const QString bio = QString::fromStdString(json["user"]["bio"].get<std::string>());
    EXPECT_EQ(list.value("Biography")->text(), bio);
    EXPECT_EQ(list.value("Biography")->toolTip(), plainToolTip(bio));
    // Text from the service is never read as markup.
    for (QLabel *label : list.findChildren<QLabel *>())
        if (label->pixmap().isNull()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    EXPECT_EQ(AccountDetailsView::logoutQuestionTitle(details(json)), "Log out from this user?");
    // Without an email in the details, or with no details at all, the question uses a generic
    // title.
    EXPECT_EQ(AccountDetailsView::logoutQuestionTitle(std::nullopt), "Log out from this user?");
    EXPECT_EQ(AccountDetailsView::logoutQuestionTitle(details(scrivo::testing::sampleAccountDetails())),
              "Log out from writer@example.com?");
}

TEST_F(AccountPageViewTest, AccountLinkNeedsOneDnsLabel)
{
    struct Case {
        const char *subdomain;
        const char *url; // empty: no link
    };
    // Only a single label of letters, digits and inner hyphens yields a URL; empty text, dots,
    // slashes, a leading hyphen or an @ give no link.
    const Case cases[] = {
        {"tinyletter", "https://tinyletter.plumeway.test/account?utm_source=menu-dropdown"},
        {"my-pub-2", "https://my-pub-2.plumeway.test/account?utm_source=menu-dropdown"},
        {"", ""},
        {"evil.example/x?", ""},
        {"a.b", ""},
        {"-pub", ""},
        {"pub@host", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subdomain);
        const auto url = accountPageURL(c.subdomain, "plumeway.test");
        EXPECT_EQ(url ? url->toString().toStdString() : std::string(), c.url);
    }

    // On the page: a link for a good subdomain, none (and the rest shown)
    // without one.
    std::vector<QUrl> opened;
    // Opened URLs are collected instead of reaching the system; returning true reports each one as
    // handled.
    platform::setUrlHandlerForTesting([&](const QUrl &url) { opened.push_back(url); return true; });
    for (bool withPub : {true, false}) {
        auto json = scrivo::testing::sampleAccountDetails();
        if (!withPub)
            json.erase("pub");
        // Empty callbacks, since this part only checks the link.
        AccountDetailsView view([] {}, [] {}, QStringLiteral("plumeway.test"));
        view.setAccountDetails(details(json));
        ASSERT_NE(view.list(), nullptr);
        EXPECT_EQ(view.accountLink() != nullptr, withPub);
        if (view.accountLink())
            view.accountLink()->click();
    }
    // The handler is cleared so that later tests open URLs through the normal path.
    platform::setUrlHandlerForTesting(nullptr);
    // Only the round with a publication had a link to click, so exactly one URL was opened.
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://tinyletter.plumeway.test/account?utm_source=menu-dropdown")});
}

TEST_F(AccountPageViewTest, LogOutIsThereWhileDetailsLoadAndAfterTheyFail)
{
    // With details failing and a session stored, the page starts on the details side; the progress
    // bar and Log Out stay visible after the failure, so the user can still log out.
    fake.on("GET", "/publish", Reply::empty(500));
    storeAccount("expired-session");
    auto page = showPage();
    AccountDetailsView *view = page->detailsView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->progress()->isVisible());
    EXPECT_TRUE(view->logoutButton()->isVisible());
    ASSERT_TRUE(waitFor([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<std::string>{"Could not load account details. 500 Could not get account details"});
    EXPECT_TRUE(view->progress()->isVisible());
    EXPECT_TRUE(view->logoutButton()->isVisible());

    // Coming back on screen asks again.
    view->hide();
    // Hiding and showing the view asks again, giving a second request and a second error.
    view->show();
    ASSERT_TRUE(waitFor([&] { return errors.size() == 2; }));
    EXPECT_EQ(requestsTo("/publish"), 2u);
}

TEST_F(AccountPageViewTest, LogOutQuestionCancelKeepsAndLogOutDeletes)
{
    storeAccount(loginAccount.sid);
    auto page = showPage();
    ASSERT_TRUE(waitFor([&] { return page->store()->accountDetails().has_value(); }));
    AccountDetailsView *view = page->detailsView();
    EXPECT_EQ(view->toolTip(), "Log out");

    // Cancel runs first and keeps the account; Log Out then deletes it, which the count after each
    // answer checks.
    for (const char *answer : {"Cancel", "Log Out"}) {
        SCOPED_TRACE(answer);
        view->logoutButton()->click();
        QMessageBox *box = view->logoutQuestion();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Log out from writer@example.com?");
        for (QAbstractButton *button : box->buttons())
            if (button->text().remove('&') == answer)
                button->click();
        // The answer is handled after the click returns, so queued events run before the count is
        // checked.
        QTest::qWait(0);
        EXPECT_EQ(accountCount(), std::string(answer) == "Cancel" ? 1u : 0u);
    }
    EXPECT_EQ(accountCount(), 0u);
    ASSERT_TRUE(waitFor([&] { return page->loginView() != nullptr; }));
    EXPECT_EQ(page->title(), "Log in to Plumeway");
    EXPECT_TRUE(form(*page)->emailField()->text().isEmpty());
    EXPECT_TRUE(errors.empty());
}

// Restoring a minimised window shows every widget again; that is no reason
// to load the details (and repeat a failure's alert). Going to the page is.
TEST(AccountDetailsView, AsksForDetailsWhenShownByTheProgramNotWhenTheWindowIsRestored)
{
    int asked = 0;
    QWidget window;
    // The first callback counts requests for details, and showing the window asks once.
    auto *view = new AccountDetailsView([&] { ++asked; }, [] {}, QStringLiteral("plumeway.test"), &window);
    (new QVBoxLayout(&window))->addWidget(view);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(asked, 1);

    // Three rounds of minimising and restoring leave the count at 1, because restoring the window
    // is not taken as the program showing the view.
    for (int round = 0; round < 3; ++round) {
        window.showMinimized();
        window.showNormal();
        QTest::qWait(0);
    }
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(asked, 1);

    // Put on screen again by the program, as a page the user went to.
    view->hide();
    view->show();
    EXPECT_EQ(asked, 2);
}

TEST_F(AccountPageViewTest, LoginFormTakesTheWholeWidthOfThePage)
{
    auto page = showPage();
    LoginView *login = page->loginView();
    ASSERT_NE(login, nullptr);
    // The widths grow and then shrink back, to check that the form follows the page both ways.
    for (int width : {1000, 1300, 700}) {
        SCOPED_TRACE(width);
        page->resize(width, 700);
        QTest::qWait(0);
        // The form fills the login view's contents rect once the layout's margins are taken off.
        EXPECT_EQ(login->form()->width(), login->contentsRect().marginsRemoved(login->layout()->contentsMargins()).width());
    }
}

TEST_F(AccountPageViewTest, ALogInThatCannotBeStoredLeavesTheFormAsItWas)
{
    auto page = showPage();
    LoginFormView *f = form(*page);
    f->emailField()->setText(QString::fromStdString(loginAccount.email));
    f->passwordField()->setText(QString::fromStdString(loginAccount.password));
    int accountsAnnounced = 0;
    // The page is the connection's context, so the counter is disconnected once the page is
    // destroyed.
    QObject::connect(&context(), &ManagedObjectContext::accountsChanged, page.get(), [&] { ++accountsAnnounced; });
    // The save after a successful login fails, so the account is never stored and accountsChanged
    // never fires.
    context().failNextSave();
    f->loginButton()->button()->click();
    ASSERT_TRUE(waitFor([&] { return !errors.empty(); }));

    EXPECT_EQ(accountsAnnounced, 0) << "the logged-in side was never shown";
    // The form is the same object, which keeps the typed address and leaves the title on the login
    // text.
    EXPECT_EQ(form(*page), f) << "the same form, not a fresh one";
    EXPECT_EQ(page->title(), "Log in to Plumeway");
    EXPECT_EQ(f->emailField()->text(), QString::fromStdString(loginAccount.email));
    EXPECT_EQ(accountCount(), 0u);
}
