// The real program typed into and then ended at every moment of a save: by
// SIGKILL (a crash, the out-of-memory killer), by SIGTERM (the desktop session
// ending) and by SIGINT. Whatever the moment, the service ends up with the
// whole text: before the program exits, or once it starts again.

#include "support/DemoPublication.h"
#include "support/FakeService.h"
#include "support/LoginRoutes.h"

#include "Model/Account.h"
#include "Model/PersistentContainer.h"
#include "Uplinks/Transport/ServiceHost.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace scrivo;
using namespace scrivo::testing;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t postID = 102;
const QString typedText = QStringLiteral(" Every word typed here reaches the service");

// When the program is ended, counted from the last keystroke, or at a moment
// of the save.
struct Moment {
    const char *name;
    int afterLastKeyMs = -1;      // a time after the last keystroke
    bool duringPut = false;       // the first save is on its way and never answered
    bool afterFailedSave = false; // the first save was answered 500
};

const Moment moments[] = {
    {"0.6 s", 600}, {"1 s", 1000}, {"2 s", 2000}, {"2.9 s", 2900}, {"3.3 s", 3300},
    {"during the PUT", -1, true}, {"after a failed save", -1, false, true},
};

// One program, its data folder, and a service of its own.
struct Case {
    Moment moment;
    int signalNumber;
    QTemporaryDir home;
    // The service's routes use these: they go after it.
    DemoPublication publication;
    std::atomic<int> puts{0};
    std::atomic<bool> failedAnswered{false};
    QElapsedTimer sinceFailed; // read once failedAnswered is seen
    FakeService fake;
    std::unique_ptr<QProcess> program;
    QElapsedTimer sinceTyped;
    bool typed = false;
    bool signalled = false;
    QElapsedTimer sinceSignalled;
    qint64 exitedAfterMs = -1; // from the signal to the end of the process
    bool savedBeforeExit = false;
    bool exitedNormally = false;

    Case(Moment m, int s) : moment(m), signalNumber(s) {}

    std::string label() const
    {
        return std::string(strsignal(signalNumber)) + " " + moment.name;
    }

    bool serviceHoldsText() const
    {
        auto post = publication.post(postID);
        return post && post->value("draft_body", "").find(typedText.trimmed().toStdString()) != std::string::npos;
    }

    void setUpService()
    {
        fake.start();
        addLoginRoutes(fake, LoginAccount{});
        publication.install(fake);
        fake.onPrefix("PUT", "/api/v1/drafts/", [this](const RecordedRequest &request) {
            const int number = ++puts;
            if (number == 1 && moment.duringPut)
                return Reply::neverAnswer();
            if (number == 1 && moment.afterFailedSave) {
                failedAnswered = true;
                return Reply::json(500, R"({"errors":[]})");
            }
            return publication.onPost(request);
        });
    }

    // The account a user logged in with earlier, as the program stores it.
    void storeAccount() const
    {
        PersistentContainerOptions options;
        options.directory = home.filePath(QStringLiteral("data/Scrivo"));
        options.trySecretService = false;
        auto loaded = PersistentContainer::load(options);
        auto &container = std::get<std::unique_ptr<PersistentContainer>>(loaded);
        auto account = container->viewContext().insertAccount();
        account->setPlumewaySid(LoginAccount{}.sid);
        account->setDomain("tinyletter");
        account->setEmail(LoginAccount{}.email);
        account->setAuthorID(42);
        ASSERT_FALSE(container->viewContext().save().has_value());
    }

    void start(bool typing)
    {
        program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Without a session bus the session stays in the owner-only store
        // file: a dozen programs asking one keyring at once only adds waits.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("SCRIVO_SERVICE_HOST"), QStringLiteral("plumeway.test"));
        env.insert(QStringLiteral("SCRIVO_CONNECT_TO"), QString::fromStdString(fake.connectTo()));
        env.insert(QStringLiteral("SCRIVO_CA_FILE"), QString::fromStdString(fake.caFile()));
        if (typing) {
            env.insert(QStringLiteral("SCRIVO_TEST_TYPE"), typedText);
            env.insert(QStringLiteral("SCRIVO_TEST_POST"), QString::number(postID));
        }
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(QStringLiteral(SCRIVO_TYPING_PROGRAM), {});
    }

    bool dueToEnd() const
    {
        if (!typed)
            return false;
        if (moment.duringPut)
            return puts >= 1 && sinceTyped.elapsed() > 3100;
        if (moment.afterFailedSave)
            return sinceFailed.isValid() && sinceFailed.elapsed() > 1000;
        return sinceTyped.elapsed() >= moment.afterLastKeyMs;
    }

    // One turn of the event loop's worth of progress.
    void step()
    {
        if (!typed && program->canReadLine() && program->readLine().startsWith("typed")) {
            typed = true;
            sinceTyped.start();
        }
        if (failedAnswered && !sinceFailed.isValid())
            sinceFailed.start();
        if (!signalled && dueToEnd()) {
            ::kill(pid_t(program->processId()), signalNumber);
            signalled = true;
            sinceSignalled.start();
        }
        if (signalled && exitedAfterMs < 0 && program->state() == QProcess::NotRunning)
            exitedAfterMs = sinceSignalled.elapsed();
    }
};

class EndedWhileTypingTest : public ::testing::TestWithParam<int> {};

// Runs every moment for one signal at the same time, each against its own
// service and data folder.
TEST_P(EndedWhileTypingTest, TheServiceEndsUpWithTheWholeText)
{
    const int signalNumber = GetParam();
    ServiceHost::setForTesting("plumeway.test", "", "");
    std::vector<std::unique_ptr<Case>> cases;
    for (const Moment &moment : moments) {
        auto c = std::make_unique<Case>(moment, signalNumber);
        ASSERT_TRUE(c->home.isValid());
        c->setUpService();
        c->storeAccount();
        c->start(true);
        cases.push_back(std::move(c));
    }

    // Typed, then ended at its moment.
    const bool allEnded = QTest::qWaitFor(
        [&] {
            bool all = true;
            for (auto &c : cases) {
                if (c->program->state() == QProcess::NotRunning && !c->signalled)
                    return true; // died on its own: reported below
                c->step();
                all = all && c->signalled && c->program->state() == QProcess::NotRunning;
            }
            return all;
        },
        120000);
    for (auto &c : cases) {
        SCOPED_TRACE(c->label());
        EXPECT_TRUE(c->typed) << "the program did not get to type";
        EXPECT_TRUE(c->signalled);
        if (c->program->state() != QProcess::NotRunning) {
            c->program->kill();
            c->program->waitForFinished();
        }
        c->exitedNormally = c->program->exitStatus() == QProcess::NormalExit && c->program->exitCode() == 0;
        c->savedBeforeExit = c->serviceHoldsText();
    }
    ASSERT_TRUE(allEnded) << "a program did not end in time";

    // Asked to end, the program exits normally, and while the service works
    // it saves first, or waits the quit road's whole limit (5 s) for the save
    // when a machine busy with other tests makes it slower than that. (A save
    // still on its way when the signal comes may fail and leave the text to
    // the next start: the failed-save moment is not held to this.)
    if (signalNumber != SIGKILL) {
        for (auto &c : cases) {
            SCOPED_TRACE(c->label());
            EXPECT_TRUE(c->exitedNormally);
            if (c->moment.afterLastKeyMs >= 0) {
                EXPECT_TRUE(c->savedBeforeExit || c->exitedAfterMs >= 4500)
                    << "ended " << c->exitedAfterMs << " ms after the signal without saving";
            }
        }
    }

    // The next start sends what the journal kept.
    for (auto &c : cases)
        if (!c->savedBeforeExit)
            c->start(false);
    // Each case says below which one did not get there in time.
    (void)QTest::qWaitFor(
        [&] {
            for (auto &c : cases)
                if (!c->serviceHoldsText())
                    return false;
            return true;
        },
        60000);
    for (auto &c : cases) {
        SCOPED_TRACE(c->label());
        EXPECT_TRUE(c->serviceHoldsText()) << "the typed text never reached the service";
        if (c->program->state() != QProcess::NotRunning) {
            ::kill(pid_t(c->program->processId()), SIGTERM);
            if (!c->program->waitForFinished(20000))
                c->program->kill();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedWhileTypingTest, ::testing::Values(SIGKILL, SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int> &info) {
                             switch (info.param) {
                             case SIGKILL:
                                 return std::string("SIGKILL");
                             case SIGTERM:
                                 return std::string("SIGTERM");
                             default:
                                 return std::string("SIGINT");
                             }
                         });

} // namespace
