/*
 * Tests that a login link copied to the clipboard is recognised only when it is a single https URL
 * whose host exactly matches the given host. Each test fills the clipboard with hand-built MIME
 * data, then builds a LoginLinkRecognizerStore or a LoginLinkRecognizer widget. It then checks
 * whether the log-in question is offered, which link the store keeps, and whether the clipboard
 * was emptied. Application activation is faked by emitting the state signal directly, and
 * Clipboard::firstUrlText is tested on its own.
 */
#include "Platform/Clipboard.h"
#include "Shared/AccountPage/LoginLinkRecognizer.h"
#include "Shared/AccountPage/LoginLinkRecognizerStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <optional>

using namespace scrivo;

namespace {

// Compared exactly: a longer host, another letter case or an added port are all refused by the
// cases below.
const QString host = QStringLiteral("email.plumeway.test");
const QString loginLink = QStringLiteral("https://email.plumeway.test/c/login-link?token=abc");

// The clipboard takes ownership of the QMimeData passed to setMimeData, so it is allocated here
// and never deleted by the test.
void putOnClipboard(std::function<void(QMimeData &)> fill)
{
    auto *data = new QMimeData;
    fill(*data);
    QGuiApplication::clipboard()->setMimeData(data);
}

// The user switched to another program and back.
void activateApplication()
{
    // The signal is emitted on qGuiApp directly, so no real window focus change is needed for the
    // store to see the application become active again.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
}

// Tells a clipboard the store emptied (after offering a link) from one it left alone.
bool clipboardHasData()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // A null QMimeData and one with no formats both count as empty.
    return data && !data->formats().isEmpty();
}

} // namespace

// Construction alone must decide: each case builds a fresh store and checks it right away, with no
// activation in between.
TEST(LoginLinkRecognizer, OffersOnlyAnHttpsLinkOfTheExactMailSenderHost)
{
    struct Case {
        const char *name;
        // With a null fill, the clipboard is only cleared and nothing is put on it.
        std::function<void(QMimeData &)> fill; // null: empty clipboard
        bool offered;
    };
    const Case cases[] = {
        {"no data", nullptr, false},
        // Firefox's "Copy Link" and Chromium's "Copy link address" offer the
        // link as plain text only.
        {"Firefox: plain text, UTF-8 and untyped",
         [](QMimeData &d) {
             // The typed and untyped plain-text entries hold the same link, so the store must
             // accept clipboard data that offers the text in more than one format.
             d.setData(QStringLiteral("text/plain;charset=utf-8"), loginLink.toUtf8());
             d.setData(QStringLiteral("text/plain"), loginLink.toUtf8());
         },
         true},
        {"Chromium: plain text", [](QMimeData &d) { d.setText(loginLink); }, true},
        {"plain text with white space around it", [](QMimeData &d) { d.setText(" \t" + loginLink + "\r\n"); }, true},
        // Plain text is any text: it must be one URL, nothing else.
        {"link inside a sentence", [](QMimeData &d) { d.setText("Log in: " + loginLink); }, false},
        {"link and another link", [](QMimeData &d) { d.setText(loginLink + " https://evil.example/"); }, false},
        {"link, line break, other link", [](QMimeData &d) { d.setText(loginLink + "\nhttps://evil.example/"); }, false},
        {"line separator inside", [](QMimeData &d) { d.setText(loginLink + QChar(0x2028) + "x"); }, false},
        {"direction mark in front", [](QMimeData &d) { d.setText(QChar(0x202E) + loginLink); }, false},
        {"NUL inside", [](QMimeData &d) { d.setData("text/plain", loginLink.toUtf8() + QByteArray(1, '\0') + "x"); },
         false},
        {"invalid UTF-8", [](QMimeData &d) { d.setData("text/plain;charset=utf-8", loginLink.toUtf8() + "\xff"); },
         false},
        {"plain http", [](QMimeData &d) { d.setText("http://email.plumeway.test/c/login-link?token=abc"); }, false},
        {"plain, user part", [](QMimeData &d) { d.setText("https://user@email.plumeway.test/c/x"); }, false},
        {"plain, user part naming the host",
         [](QMimeData &d) { d.setText("https://email.plumeway.test@evil.example/c/x"); }, false},
        {"plain, a port", [](QMimeData &d) { d.setText("https://email.plumeway.test:443/c/x"); }, false},
        {"plain, host as a prefix", [](QMimeData &d) { d.setText("https://email.plumeway.test.evil.example/c"); },
         false},
        {"plain, host in another letter case", [](QMimeData &d) { d.setText("https://Email.plumeway.test/c/x"); },
         false},
        {"plain, no scheme", [](QMimeData &d) { d.setText("email.plumeway.test/c/login-link?token=abc"); }, false},
        {"link of another host", [](QMimeData &d) { d.setUrls({QUrl("https://tinyletter.plumeway.test/p/x")}); }, false},
        // Qt hands uri-list entries over as parsed URLs, with the host folded
        // to lower case; x-moz-url arrives as written.
        {"host in another letter case",
         [](QMimeData &d) {
             // This entry is not parsed into a URL, so the upper-case host reaches the exact
             // comparison unchanged and is refused.
             d.setData(QStringLiteral("text/x-moz-url"), "https://EMAIL.plumeway.test/c/login-link?token=abc");
         },
         false},
        {"http", [](QMimeData &d) { d.setUrls({QUrl("http://email.plumeway.test/c/login-link?token=abc")}); }, false},
        {"a port", [](QMimeData &d) { d.setUrls({QUrl("https://email.plumeway.test:8443/c/x")}); }, false},
        {"host as a prefix", [](QMimeData &d) { d.setUrls({QUrl("https://email.plumeway.test.evil.example/c")}); },
         false},
        {"https link (uri-list)", [](QMimeData &d) { d.setUrls({QUrl(loginLink)}); }, true},
        {"https link (x-moz-url, UTF-16)",
         [](QMimeData &d) {
             // The x-moz-url entry is the link, a newline, then a title; only the first line may
             // be taken as the link.
             const QString text = loginLink + QStringLiteral("\nLog in");
             // The raw UTF-16 code units in host byte order, two bytes per QChar, so a text of n
             // units gives 2n bytes.
             d.setData(QStringLiteral("text/x-moz-url"),
                       QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first keeps one case's data from reaching the next when that case puts nothing
        // on the clipboard.
        QGuiApplication::clipboard()->clear();
        if (c.fill)
            putOnClipboard(c.fill);
        // Recorded before the store exists, so the refused branch can show that the store did not
        // touch the clipboard.
        const bool hadData = clipboardHasData();

        LoginLinkRecognizerStore store(host);
        EXPECT_EQ(store.loginAlertPresented(), c.offered);
        if (c.offered) {
            ASSERT_TRUE(store.loginLink().has_value());
            EXPECT_EQ(*store.loginLink(), loginLink);
            // An offered link is removed from the clipboard as soon as it is read.
            EXPECT_FALSE(clipboardHasData()); // taken off the clipboard
        } else {
            EXPECT_FALSE(store.loginLink().has_value());
            EXPECT_EQ(clipboardHasData(), hadData); // left alone
        }
    }
}

TEST(LoginLinkRecognizer, ReadsTheFirstUrlAndRefusesInvalidText)
{
    QMimeData data;
    // In a uri-list, lines beginning with # are skipped and only the first URL counts; the second
    // URL is ignored.
    data.setData(QStringLiteral("text/uri-list"),
                 (QStringLiteral("# a comment\r\n") + loginLink + QStringLiteral("\r\nhttps://other.example/\r\n")).toUtf8());
    EXPECT_EQ(platform::Clipboard::firstUrlText(&data), loginLink);
    QMimeData invalid;
    // Bytes that do not decode to valid text give std::nullopt rather than partly decoded text.
    invalid.setData(QStringLiteral("text/x-moz-url"), QByteArray("\xff\xfe\xfa"));
    EXPECT_EQ(platform::Clipboard::firstUrlText(&invalid), std::nullopt);
}

TEST(LoginLinkRecognizer, ChecksAgainOnActivationAndKeepsTheFirstLinkWhileAsking)
{
    QGuiApplication::clipboard()->clear();
    // Held by unique_ptr so the store can be destroyed halfway through, to show it stops
    // listening.
    auto store = std::make_unique<LoginLinkRecognizerStore>(host);
    EXPECT_FALSE(store->loginAlertPresented());

    putOnClipboard([](QMimeData &d) { d.setUrls({QUrl(loginLink)}); });
    ::testing::internal::CaptureStdout();
    activateApplication();
    // The store prints this line when it handles an activation, so finding it in stdout shows the
    // check ran again.
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("got the change!"), std::string::npos);
    EXPECT_TRUE(store->loginAlertPresented());
    EXPECT_EQ(*store->loginLink(), loginLink);

    // A second link while the question is up changes nothing.
    const QString second = QStringLiteral("https://email.plumeway.test/c/login-link?token=second");
    putOnClipboard([&](QMimeData &d) { d.setUrls({QUrl(second)}); });
    activateApplication();
    EXPECT_EQ(*store->loginLink(), loginLink);
    // The second link is not taken, so it stays on the clipboard.
    EXPECT_TRUE(clipboardHasData());

    // Once the form is gone, nobody watches the clipboard any more.
    store.reset();
    ::testing::internal::CaptureStdout();
    activateApplication();
    // No output at all shows that the destroyed store's link to the application signal went with
    // it.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(clipboardHasData());
    // Leaves an empty clipboard for the tests that follow.
    QGuiApplication::clipboard()->clear();
}

TEST(LoginLinkRecognizer, LogInHandsOverExactlyTheLinkAndCancelDoesNot)
{
    for (bool logIn : {true, false}) {
        SCOPED_TRACE(logIn);
        putOnClipboard([](QMimeData &d) { d.setUrls({QUrl(loginLink)}); });
        QWidget window;
        std::vector<QString> handed;
        // Parented to the stack window, so the recognizer is deleted when the window goes out of
        // scope at the end of each iteration; the callback records every URL handed over.
        auto *recognizer = new LoginLinkRecognizer(host, [&](const QString &url) { handed.push_back(url); }, &window);
        window.show();
        // The recognizer is given no size, so it takes no room in the window.
        EXPECT_EQ(recognizer->size(), QSize(0, 0));
        // The question box appears only after the window is shown, so the test polls for up to
        // five seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return recognizer->question() != nullptr; }, 5000));
        QMessageBox *box = recognizer->question();
        EXPECT_EQ(box->text(), "Log in via clipboard link?");
        QAbstractButton *button = nullptr;
        // Picks the button labelled Log In when logIn is true; otherwise it picks the last button
        // with any other label.
        for (QAbstractButton *b : box->buttons())
            if ((b->text() == "Log In") == logIn)
                button = b;
        ASSERT_NE(button, nullptr);
        button->click();
        // Either answer lowers the presented flag, but only Log In calls the callback.
        EXPECT_FALSE(recognizer->store()->loginAlertPresented());
        EXPECT_EQ(handed, logIn ? std::vector<QString>{loginLink} : std::vector<QString>{});
        // The store keeps the link after either answer.
        EXPECT_TRUE(recognizer->store()->loginLink().has_value());
    }
}
