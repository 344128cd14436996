// The real program typed into and then ended at every moment of a save: by
// SIGKILL (a crash, the out-of-memory killer), by SIGTERM (the desktop session
// ending) and by SIGINT. Whatever the moment, the service ends up with the
// whole text: before the program exits, or once it starts again.

#include "support/DemoPublication.h"
#include "support/FakeService.h"
#include "support/LoginRoutes.h"
#include "support/ProgramRun.h"

#include "Uplinks/Transport/ServiceHost.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace scrivo;
using namespace scrivo::testing;
using scrivo::test::ProgramRun;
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
    // The service's routes use these: they go after it.
    DemoPublication publication;
    std::atomic<int> puts{0};
    std::atomic<bool> failedAnswered{false};
    QElapsedTimer sinceFailed; // read once failedAnswered is seen
    FakeService fake;
    ProgramRun run;
    QElapsedTimer sinceTyped;
    bool typed = false;
    bool signalled = false;
    QElapsedTimer sinceSignalled;
    qint64 exitedAfterMs = -1; // from the signal to the end of the process
    bool savedBeforeExit = false;
    bool exitedNormally = false;

    Case(Moment m, int s) : moment(m), signalNumber(s) { run.reporting = false; }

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

    void start(bool typing)
    {
        std::map<QString, QString> typingOrder;
        if (typing) {
            typingOrder[QStringLiteral("SCRIVO_TEST_TYPE")] = typedText;
            typingOrder[QStringLiteral("SCRIVO_TEST_POST")] = QString::number(postID);
        }
        run.start(fake, typingOrder);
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
        if (!typed && run.printed(QStringLiteral("typed"))) {
            typed = true;
            sinceTyped.start();
        }
        if (failedAnswered && !sinceFailed.isValid())
            sinceFailed.start();
        if (!signalled && dueToEnd()) {
            ::kill(pid_t(run.program->processId()), signalNumber);
            signalled = true;
            sinceSignalled.start();
        }
        if (signalled && exitedAfterMs < 0 && !run.running())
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
        ASSERT_TRUE(c->run.home.isValid());
        c->setUpService();
        c->run.storeAccount("tinyletter", 42, LoginAccount{}.sid);
        c->start(true);
        cases.push_back(std::move(c));
    }

    // Typed, then ended at its moment.
    const bool allEnded = QTest::qWaitFor(
        [&] {
            bool all = true;
            for (auto &c : cases) {
                if (!c->run.running() && !c->signalled)
                    return true; // died on its own: reported below
                c->step();
                all = all && c->signalled && !c->run.running();
            }
            return all;
        },
        120000);
    for (auto &c : cases) {
        SCOPED_TRACE(c->label());
        EXPECT_TRUE(c->typed) << "the program did not get to type";
        EXPECT_TRUE(c->signalled);
        if (c->run.running()) {
            c->run.program->kill();
            c->run.program->waitForFinished();
        }
        c->exitedNormally = c->run.exitedNormally();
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
        if (c->run.running()) {
            ::kill(pid_t(c->run.program->processId()), SIGTERM);
            if (!c->run.program->waitForFinished(20000))
                c->run.program->kill();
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
