// The real program left while its text is not on the service: a quit with
// saving stopped, a signal or the desktop session's end while a save hangs,
// and text of another account left in the journal for the next start.

#include "support/ProgramRun.h"

#include "support/DemoPublication.h"
#include "support/FakeService.h"
#include "support/LoginRoutes.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <signal.h>

#include <atomic>
#include <memory>

namespace scrivo::test {

namespace {

using testing::DemoPublication;
using testing::FakeService;
using testing::Gate;
using testing::RecordedRequest;
using testing::Reply;

constexpr std::int64_t postID = 102;

// A service with the demo publication and the login routes.
struct Service {
    DemoPublication publication;
    FakeService fake;

    Service()
    {
        fake.start();
        testing::addLoginRoutes(fake, testing::LoginAccount{});
        publication.install(fake);
    }

    bool anyRequestBodyHolds(const std::string &text) const
    {
        for (const auto &request : fake.requests())
            if (request.body.find(text) != std::string::npos)
                return true;
        return false;
    }
};

std::map<QString, QString> typing(const QString &text, const QString &after = {})
{
    std::map<QString, QString> env{{QStringLiteral("SCRIVO_TEST_TYPE"), text},
                                   {QStringLiteral("SCRIVO_TEST_POST"), QString::number(postID)}};
    if (!after.isEmpty())
        env[QStringLiteral("SCRIVO_TEST_AFTER_TYPING")] = after;
    return env;
}

const std::string sid = testing::LoginAccount{}.sid;

} // namespace

// Text of account A left in the journal while B logs in: B is not asked
// about it and nothing of it is sent; it waits until A logs in again.
TEST(LeavingTheProgramTest, AnotherAccountsTextWaitsForItsOwnAccount)
{
    Service service;
    ProgramRun run;
    ASSERT_TRUE(run.home.isValid());
    run.storeAccount("tinyletter", 42, sid);
    // Theirs first: a question about it would hold up the rest.
    run.leaveInJournal({
        JournalEntry{"post-theirs", "elsewhere", 7, -1, QStringLiteral("Their Post"), QString(),
                     QStringLiteral("Words of another account"), ""},
        JournalEntry{"post-mine", "tinyletter", 42, -1, QStringLiteral("Mine"), QString(),
                     QStringLiteral("Words of this account"), ""},
    });

    run.start(service.fake);
    ASSERT_TRUE(run.waitForLine(QStringLiteral("alert: Recovered unsaved changes to “Mine”.")))
        << run.lines.join('\n').toStdString();
    EXPECT_TRUE(service.anyRequestBodyHolds("Words of this account"));
    EXPECT_FALSE(service.anyRequestBodyHolds("Words of another account"));
    EXPECT_FALSE(run.printedSomethingWith(QStringLiteral("Their Post")));
    EXPECT_GE(run.endWith(SIGTERM), 0);
    EXPECT_TRUE(run.exitedNormally());
    const auto left = run.journalEntries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].key, "post-theirs");

    // Their account on this computer again: now it goes to their publication.
    testing::LoginAccount theirs;
    theirs.sid = "s%3AtheirSession.signature";
    testing::addLoginRoutes(service.fake, theirs);
    run.storeAccount("elsewhere", 7, theirs.sid);
    run.start(service.fake);
    ASSERT_TRUE(run.waitForLine(QStringLiteral("alert: Recovered unsaved changes to “Their Post”.")))
        << run.lines.join('\n').toStdString();
    bool sentToTheirs = false;
    for (const auto &request : service.fake.requests())
        if (request.body.find("Words of another account") != std::string::npos)
            sentToTheirs = request.header("Host").value_or("").starts_with("elsewhere.")
                           && request.header("Cookie").value_or("").find("theirSession") != std::string::npos;
    EXPECT_TRUE(sentToTheirs);
    EXPECT_GE(run.endWith(SIGTERM), 0);
    EXPECT_TRUE(run.journalEntries().empty());
}

// Saving has stopped until the author chooses (the service refused the
// post, or it was changed elsewhere): Quit asks, as after a failed save.
TEST(LeavingTheProgramTest, QuitAsksWhenSavingHasStopped)
{
    enum class Stop { refused, changedElsewhere };
    for (Stop stop : {Stop::refused, Stop::changedElsewhere}) {
        SCOPED_TRACE(stop == Stop::refused ? "refused" : "changed elsewhere");
        Service service;
        if (stop == Stop::refused)
            service.fake.onPrefix("PUT", "/api/v1/drafts/", Reply::json(404, "{}"));
        ProgramRun run;
        run.storeAccount("tinyletter", 42, sid);
        run.start(service.fake, typing(QStringLiteral(" Held back"), QStringLiteral("quit-at-bar")));
        ASSERT_TRUE(run.waitForLine(QStringLiteral("typed")));
        if (stop == Stop::changedElsewhere)
            service.publication.changeElsewhere(postID, [](nlohmann::json &post) { post["draft_title"] = "Theirs"; });
        ASSERT_TRUE(run.waitForLine(QStringLiteral("quitting"))) << run.lines.join('\n').toStdString();
        EXPECT_TRUE(run.waitForLine(QStringLiteral("alert: Your latest changes could not be saved.")))
            << run.lines.join('\n').toStdString();
        EXPECT_TRUE(run.running());
        // Told to end, it ends without asking; the journal keeps the text.
        EXPECT_GE(run.endWith(SIGTERM), 0);
        EXPECT_TRUE(run.exitedNormally());
        const auto left = run.journalEntries();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(left[0].body.endsWith(QStringLiteral(" Held back")));
    }
}

// A save that hangs: a signal to end, even while "still being saved" is
// up, and the desktop session's commit step are answered within the 5 s
// limit, and the save's late answer afterwards harms nothing.
TEST(LeavingTheProgramTest, LeavingWhileASaveHangsEndsWithinTheLimit)
{
    constexpr qint64 limitMs = 5000;
    // What a busy machine may add to the limit; the wait it replaces
    // followed the save's own 30 s.
    constexpr qint64 slackMs = 3000;
    {
        SCOPED_TRACE("SIGTERM while the quit question is up");
        Service service;
        auto gate = std::make_shared<Gate>();
        const auto release = qScopeGuard([gate] { gate->open(); });
        service.fake.onPrefix("PUT", "/api/v1/drafts/", Reply::json(500, "{}").heldBy(gate));
        ProgramRun run;
        run.storeAccount("tinyletter", 42, sid);
        run.start(service.fake, typing(QStringLiteral(" Slow words"), QStringLiteral("quit")));
        ASSERT_TRUE(run.waitForLine(QStringLiteral("alert: Your latest changes are still being saved.")))
            << run.lines.join('\n').toStdString();
        const qint64 took = run.endWith(SIGTERM);
        EXPECT_GE(took, 0);
        EXPECT_LT(took, limitMs + slackMs);
        EXPECT_TRUE(run.exitedNormally());
        gate->open();
        ASSERT_EQ(run.journalEntries().size(), 1u);
    }
    {
        SCOPED_TRACE("the session's commit step");
        Service service;
        auto gate = std::make_shared<Gate>();
        const auto release = qScopeGuard([gate] { gate->open(); });
        std::atomic<int> puts = 0;
        service.fake.onPrefix("PUT", "/api/v1/drafts/", [&](const RecordedRequest &request) {
            ++puts;
            gate->wait([] { return false; });
            return service.publication.onPost(request);
        });
        ProgramRun run;
        run.storeAccount("tinyletter", 42, sid);
        auto env = typing(QStringLiteral(" Late words"), QStringLiteral("commit"));
        // The commit step's wait must not leave anything behind on its stack.
        const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        env[QStringLiteral("ASAN_OPTIONS")] =
            (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("detect_stack_use_after_return=1");
        run.start(service.fake, env);
        ASSERT_TRUE(run.waitForLine(QStringLiteral("typed")));
        QElapsedTimer since;
        since.start();
        ASSERT_TRUE(run.waitForLine(QStringLiteral("committed"))) << run.lines.join('\n').toStdString();
        EXPECT_LT(since.elapsed(), limitMs + slackMs);
        EXPECT_EQ(puts.load(), 1);
        // The save ends after the commit step returned.
        gate->open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return service.anyRequestBodyHolds("Late words")
                                                && run.lastWith(QStringLiteral("unsaved: ")) == "unsaved: no"; },
                                    60000))
            << run.lines.join('\n').toStdString();
        EXPECT_TRUE(run.running());
        EXPECT_GE(run.endWith(SIGTERM), 0);
        EXPECT_TRUE(run.exitedNormally());
        auto post = service.publication.post(postID);
        ASSERT_TRUE(post.has_value());
        EXPECT_NE(post->value("draft_body", "").find("Late words"), std::string::npos);
    }
}

} // namespace scrivo::test
