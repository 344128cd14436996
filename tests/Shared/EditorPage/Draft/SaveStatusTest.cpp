/*
 * Checks SaveStatus::of, which folds the saving side's inputs and the previous status into what
 * the editor shows. That status holds a state, its reason, when the next try is planned, and
 * whether reopening or saving as a new post is offered. The first test fixes which conditions
 * outrank others, the second how a planned retry time survives later calls, and the third that a
 * journal problem rides beside any state. Every call passes a fixed now, so planned times compare
 * exactly.
 */
#include "Shared/EditorPage/Draft/SaveStatus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace scrivo;
using namespace std::chrono_literals;

namespace {

using State = SaveStatus::State;
using Inputs = SaveStatus::Inputs;

// A fixed clock makes nextTry exactly now plus the wait.
const QDateTime now = QDateTime::fromString("2024-05-01T10:00:00Z", Qt::ISODate);

// A save failed and a change waits for the next try, in 12 s.
Inputs failed(QString why)
{
    // One failure in a row with a change still pending. The 30 s limit feeds the timeout wording,
    // and the 12 s wait sets nextTry.
    Inputs in;
    in.failuresInARow = 1;
    in.pendingChange = true;
    in.failure = std::move(why);
    in.attemptLimit = 30s;
    in.retryWait = 12s;
    return in;
}

} // namespace

TEST(SaveStatus, EachStateFromItsInputsWhatStopsSavingFirst)
{
    struct Case {
        const char *name;
        Inputs in;
        SaveStatus expected;
    };
    auto with = [](Inputs in, auto change) {
        change(in);
        return in;
    };
    const QString conflict = SaveStatus::conflictReason();
    // Ranking shown by these rows: a post that could not be opened outranks everything, and a
    // discarded post shows nothing even over a conflict. A conflict outranks both a refusal and a
    // save in flight, and a save in flight outranks a failure. A failure shows only while a change
    // is pending; a timed-out attempt's reason names the 30 s limit, and nextTry is now plus 12 s.
    const Case cases[] = {
        {"nothing typed", {}, {}},
        {"a change waits for the pause", with(Inputs{}, [](Inputs &in) { in.pendingChange = true; }),
         {State::waiting, {}, {}, {}, {}, {}}},
        {"a save is on its way", with(Inputs{}, [](Inputs &in) { in.saving = in.pendingChange = true; }),
         {State::saving, {}, {}, {}, {}, {}}},
        {"a save on its way after a failure", with(failed("Down"), [](Inputs &in) { in.saving = true; }),
         {State::saving, {}, {}, {}, {}, {}}},
        {"a failure with a change waiting", failed("Down"), {State::notSaved, "Down", now.addSecs(12), {}, {}, {}}},
        {"a failure with nothing left to save", with(failed("Down"), [](Inputs &in) { in.pendingChange = false; }),
         {}},
        {"a save past its time limit", with(failed("Down"), [](Inputs &in) { in.lastAttemptTimedOut = true; }),
         {State::notSaved, "The service did not answer within 30 seconds.", now.addSecs(12), {}, {}, {}}},
        {"refused", with(failed("Down"), [](Inputs &in) { in.refusal = "Too long"; }),
         {State::refused, "Too long", {}, {}, true, {}}},
        {"a text no post can hold is not offered a post of its own", with(failed("Down"), [](Inputs &in) {
             // With textRefused the same text would be refused in a new post too, so canSaveAsNew
             // is false.
             in.refusal = "Too long";
             in.textRefused = true;
         }),
         {State::refused, "Too long", {}, {}, false, {}}},
        {"changed elsewhere", with(Inputs{}, [](Inputs &in) { in.conflict = in.saving = true; }),
         {State::conflict, conflict, {}, {}, {}, {}}},
        {"changed elsewhere outranks refused", with(Inputs{}, [](Inputs &in) {
             in.conflict = true;
             in.refusal = "Too long";
         }),
         {State::conflict, conflict, {}, {}, {}, {}}},
        {"a deleted post has nothing to say", with(failed("Down"), [](Inputs &in) {
             in.discarded = in.conflict = in.saving = true;
         }),
         {}},
        {"a post not opened outranks everything", with(failed("Down"), [](Inputs &in) {
             in.openFailure = "Not there";
             in.discarded = in.conflict = true;
         }),
         {State::openFailed, "Not there", {}, true, {}, {}}},
        {"a post too long to be opened cannot be read again", with(Inputs{}, [](Inputs &in) {
             // openFailedForGood withdraws the offer to open the post again.
             in.openFailure = "Too long";
             in.openFailedForGood = true;
         }),
         {State::openFailed, "Too long", {}, false, {}, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty previous status, so no planned time is carried over.
        const SaveStatus status = SaveStatus::of(c.in, SaveStatus{}, now);
        EXPECT_EQ(status.state, c.expected.state);
        EXPECT_EQ(status.reason.toStdString(), c.expected.reason.toStdString());
        EXPECT_EQ(status.nextTry, c.expected.nextTry);
        EXPECT_EQ(status.canOpenAgain, c.expected.canOpenAgain);
        EXPECT_EQ(status.canSaveAsNew, c.expected.canSaveAsNew);
    }
}

TEST(SaveStatus, TheSameFailureAgainKeepsItsPlannedTryAndAnotherPlansAnew)
{
    // A planned time is kept only when the previous status was notSaved with the same reason;
    // otherwise it is now plus 12 s, as the +17 and +18 results below show.
    const SaveStatus first = SaveStatus::of(failed("Down"), SaveStatus{}, now);
    ASSERT_EQ(first.nextTry, now.addSecs(12));
    // The author types on while the try is planned: the time shown stays.
    EXPECT_EQ(SaveStatus::of(failed("Down"), first, now.addSecs(5)).nextTry, now.addSecs(12));
    // Another reason is another failure, with a try planned from now.
    EXPECT_EQ(SaveStatus::of(failed("Gone"), first, now.addSecs(5)).nextTry, now.addSecs(17));
    // After a state other than "not saved", a failure plans anew too.
    Inputs retrying = failed("Down");
    retrying.saving = true;
    const SaveStatus saving = SaveStatus::of(retrying, first, now.addSecs(5));
    ASSERT_EQ(saving.state, State::saving);
    EXPECT_EQ(SaveStatus::of(failed("Down"), saving, now.addSecs(6)).nextTry, now.addSecs(18));
}

// The journal's problem is said beside whatever the state is, and changes
// neither the state nor its reason.
TEST(SaveStatus, TheJournalsProblemStandsBesideEveryState)
{
    Inputs waiting;
    waiting.pendingChange = true;
    Inputs conflict;
    conflict.conflict = true;
    // Covers idle, waiting, failed and conflict inputs; in is taken by value so setting the
    // problem does not leak into the next pass.
    for (Inputs in : {Inputs{}, waiting, failed("Down"), conflict}) {
        const SaveStatus without = SaveStatus::of(in, SaveStatus{}, now);
        EXPECT_FALSE(without.journalProblem);
        in.journalProblem = QStringLiteral("Not kept on this computer: disk full.");
        const SaveStatus with = SaveStatus::of(in, SaveStatus{}, now);
        EXPECT_EQ(with.journalProblem, in.journalProblem);
        EXPECT_EQ(with.state, without.state);
        EXPECT_EQ(with.reason, without.reason);
    }
}
