// The real program, with a hand at its keyboard: once the window is shown and
// someone is logged in, it opens the post whose id is in SCRIVO_TEST_POST,
// types the text of SCRIVO_TEST_TYPE at its end one key every 20 ms, and
// prints "typed" on standard output when the last key went in. Without
// SCRIVO_TEST_TYPE it is the program as it starts for a user (the next start,
// which sends what the journal kept). The tests end it with a signal.
//
// SCRIVO_TEST_AFTER_TYPING says what the hand does next: "quit" (File > Quit
// at once), "quit-at-bar" (File > Quit once the save problem bar shows) or
// "commit" (the desktop session's commit step, then "committed" is printed).
// With SCRIVO_TEST_LOGIN set to "<e-mail> <password>" (the password is
// everything after the first space), the hand first logs
// in with the password form, key by key, and clicks "Log in".
// With SCRIVO_TEST_GRAB naming a PNG file, the whole screen is saved there
// once the typed text is on the service, or without typing three seconds
// after the window is shown (to look at it as a user would).
// With SCRIVO_TEST_JOURNAL_FAULT naming a file, the journal's writes fail
// as on a full disk while that file exists. With SCRIVO_TEST_REPORT set, every message box that shows is printed as
// "alert: <text>", and what the editor's save problem bar says as
// "bar: <text>" (or "bar: hidden"), what the main window's storage bar says
// as "store: <text>" (its lines joined by " | "; or "store: hidden"), and
// whether any editor holds text on its way to the service as "unsaved: yes"
// or "unsaved: no", each time it changes.

#include "Model/DraftJournal.h"
#include "Shared/AccountPage/AccountPageView.h"
#include "Shared/AccountPage/LoginButton.h"
#include "Shared/AccountPage/LoginFormView.h"
#include "Shared/AccountPage/LoginView.h"
#include "Shared/App/MainLayout.h"
#include "Shared/App/MainWindow.h"
#include "Shared/App/OpenPost.h"
#include "Shared/App/ScrivoApp.h"
#include "Shared/App/StoreProblemBar.h"
#include "Shared/EditorPage/Draft/OpenDrafts.h"
#include "Shared/EditorPage/EditorPageView.h"
#include "Shared/EditorPage/MarkdownEditorView.h"
#include "Shared/EditorPage/SaveProblemBar.h"
#include "Shared/Leaving/SaveBeforeSessionEnds.h"
#include "Shared/State/CurrentAccount.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <set>

using namespace scrivo;

namespace {

void say(const QString &line)
{
    std::puts(line.toUtf8().constData());
    std::fflush(stdout);
}

bool problemBarShown(MainWindow &window)
{
    EditorPageView *page = window.layoutView()->editorPage();
    return page && page->problemBar()->isVisible();
}

void afterTyping(MainWindow &window, const QString &what)
{
    if (what == QLatin1String("quit")) {
        QApplication::closeAllWindows();
    } else if (what == QLatin1String("commit")) {
        saveBeforeSessionEnds();
        say(QStringLiteral("committed"));
    } else if (what == QLatin1String("quit-at-bar")) {
        auto *timer = new QTimer(&window);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, &window, [&window, timer] {
            if (!problemBarShown(window))
                return;
            timer->stop();
            say(QStringLiteral("quitting"));
            QApplication::closeAllWindows();
        });
        timer->start();
    }
}

void typeInto(MainWindow &window, QString text, std::int64_t post, QString after)
{
    auto *timer = new QTimer(&window);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, timer, text, post, after, opened = false,
                                                        typed = qsizetype(0)]() mutable {
        MainLayout *layout = window.layoutView();
        if (!opened) {
            if (!window.currentAccount().loggedIn())
                return;
            layout->post().open(post);
            opened = true;
            return;
        }
        EditorPageView *page = layout->editorPage();
        if (!page || page->readOnly() || page->store()->draftDetails().id != post)
            return;
        auto *area = page->textArea();
        if (typed == 0) {
            area->setFocus();
            area->moveCursor(QTextCursor::End);
        }
        QTest::keyClick(area, text.at(typed).toLatin1());
        if (++typed < text.size())
            return;
        timer->stop();
        say(QStringLiteral("typed"));
        afterTyping(window, after);
    });
    timer->start();
}

void logIn(MainWindow &window, const QString &email, const QString &password)
{
    auto *timer = new QTimer(&window);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, timer, email, password] {
        auto *page = window.findChild<AccountPageView *>();
        LoginView *login = page ? page->loginView() : nullptr;
        if (!login || !login->isVisible())
            return;
        timer->stop();
        LoginFormView *form = login->form();
        QTest::keyClicks(form->emailField(), email);
        QTest::keyClicks(form->passwordField(), password);
        form->loginButton()->button()->click();
        say(QStringLiteral("logging in"));
    });
    timer->start();
}

void grabScreen(const QString &file)
{
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    say((saved ? QStringLiteral("grabbed: ") : QStringLiteral("not grabbed: ")) + file);
}

void grabOnceSaved(MainWindow &window, const QString &file)
{
    auto *timer = new QTimer(&window);
    timer->setInterval(200);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, timer, file, typing = false]() mutable {
        typing = typing || OpenDrafts::anyUnsavedChanges();
        if (!typing || OpenDrafts::anyUnsavedChanges())
            return;
        timer->stop();
        // One more frame: what the save changed is drawn.
        QTimer::singleShot(500, &window, [file] { grabScreen(file); });
    });
    timer->start();
}

void report(MainWindow &window)
{
    auto *timer = new QTimer(&window);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, &window,
                     [&window, seen = std::set<QMessageBox *>(), bar = QString(), store = QString(),
                      unsaved = -1]() mutable {
                         for (QWidget *widget : QApplication::topLevelWidgets()) {
                             auto *box = qobject_cast<QMessageBox *>(widget);
                             if (box && box->isVisible() && seen.insert(box).second)
                                 say(QStringLiteral("alert: ") + box->text());
                         }
                         EditorPageView *page = window.layoutView()->editorPage();
                         QStringList said;
                         if (page && page->problemBar()->isVisible())
                             for (QLabel *label : {page->problemBar()->journalMessage(), page->problemBar()->message()})
                                 if (!label->isHidden())
                                     said << label->text();
                         const QString now = said.isEmpty() ? QStringLiteral("hidden") : said.join(QStringLiteral(" | "));
                         if (now != bar) {
                             bar = now;
                             say(QStringLiteral("bar: ") + now);
                         }
                         StoreProblemBar *storeBar = window.storeProblemBar();
                         const QString storeNow =
                             storeBar->isVisible() ? storeBar->message()->text().replace(QLatin1Char('\n'), QStringLiteral(" | "))
                                                   : QStringLiteral("hidden");
                         if (storeNow != store) {
                             store = storeNow;
                             say(QStringLiteral("store: ") + storeNow);
                         }
                         const int unsavedNow = OpenDrafts::anyUnsavedChanges() ? 1 : 0;
                         if (unsavedNow != unsaved) {
                             unsaved = unsavedNow;
                             say(unsaved ? QStringLiteral("unsaved: yes") : QStringLiteral("unsaved: no"));
                         }
                     });
    timer->start();
}

} // namespace

int main(int argc, char **argv)
{
    const QString text = qEnvironmentVariable("SCRIVO_TEST_TYPE");
    const std::int64_t post = qEnvironmentVariableIntValue("SCRIVO_TEST_POST");
    const QString after = qEnvironmentVariable("SCRIVO_TEST_AFTER_TYPING");
    const bool reporting = qEnvironmentVariableIsSet("SCRIVO_TEST_REPORT");
    const QString fault = qEnvironmentVariable("SCRIVO_TEST_JOURNAL_FAULT");
    const QString grab = qEnvironmentVariable("SCRIVO_TEST_GRAB");
    const QString login = qEnvironmentVariable("SCRIVO_TEST_LOGIN");
    const qsizetype space = login.indexOf(QLatin1Char(' '));
    return runScrivo(argc, argv, [&](MainWindow &window) {
        if (!fault.isEmpty()) {
            if (auto journal = DraftJournal::process())
                journal->setWriteFaultForTesting([fault]() -> std::optional<PlatformError> {
                    if (!QFileInfo::exists(fault))
                        return std::nullopt;
                    return PlatformError{"sqlite", 13, "database or disk is full"};
                });
        }
        if (reporting)
            report(window);
        if (!grab.isEmpty() && !text.isEmpty())
            grabOnceSaved(window, grab);
        else if (!grab.isEmpty())
            QTimer::singleShot(3000, &window, [grab] { grabScreen(grab); });
        if (space > 0)
            logIn(window, login.left(space), login.mid(space + 1));
        if (!text.isEmpty())
            typeInto(window, text, post, after);
    });
}
