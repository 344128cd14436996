/*
 * Checks DraftAutosave's timing on a virtual clock. A save starts once 3 seconds pass without a
 * change, at most one save runs at a time, and failures are tried again after growing waits.
 * saveNow, suspend, resume and discard change when saves go out and what waiters hear. The save
 * callback only counts each save and parks its Done, and finish() completes the oldest parked one,
 * so each test decides how and when every save ends.
 */
#include "Reactive/VirtualScheduler.h"
#include "Shared/EditorPage/Draft/DraftAutosave.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

using namespace scrivo;
using namespace std::chrono_literals;

namespace {

// The autosave with a save that the test finishes by hand: each started save
// waits in `running` until finish() ends it.
class DraftAutosaveTest : public ::testing::Test {
public: // the case table below drives the fixture
    void SetUp() override
    {
        // The callback starts no real save: it counts the call and keeps Done for finish().
        autosave = DraftAutosave::create(clock, 3s, [this](DraftAutosave::Done done) {
            ++started;
            running.push_back(std::move(done));
        });
    }

    void finish(bool saved)
    {
        // Saves end oldest first, and the test fails here if no save is running.
        ASSERT_FALSE(running.empty());
        auto done = std::move(running.front());
        running.erase(running.begin());
        done(saved);
    }

    std::shared_ptr<rx::VirtualScheduler> clock = std::make_shared<rx::VirtualScheduler>();
    std::shared_ptr<DraftAutosave> autosave;
    int started = 0;
    std::vector<DraftAutosave::Done> running;
};

} // namespace

TEST_F(DraftAutosaveTest, SavesOnceAfterThePauseThatFollowsTheLastChange)
{
    autosave->changed();
    for (int i = 0; i < 5; ++i) {
        // Each change comes 1 ms before the pause would end and restarts it, so five rounds save
        // nothing.
        clock->advanceBy(2999ms);
        autosave->changed();
    }
    EXPECT_EQ(started, 0);
    clock->advanceBy(2999ms);
    EXPECT_EQ(started, 0);
    // Exactly 3 s after the last change, the save starts.
    clock->advanceBy(1ms);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(autosave->isSaving());
    // The change being saved no longer counts as pending.
    EXPECT_FALSE(autosave->hasPendingChange());
    finish(true);
    EXPECT_FALSE(autosave->hasUnsavedWork());
    clock->advanceBy(1min);
    EXPECT_EQ(started, 1);
}

TEST_F(DraftAutosaveTest, AFailedSaveIsTriedAgainOnItsOwnWithLongerWaitsUpToAMinute)
{
    autosave->changed();
    clock->advanceBy(3s);
    ASSERT_EQ(started, 1);
    // Each failure waits longer before the next try: 3, 6, 12, 24, 48, then 60 s.
    const std::vector<std::chrono::seconds> waits{3s, 6s, 12s, 24s, 48s, 60s, 60s};
    for (std::size_t i = 0; i < waits.size(); ++i) {
        SCOPED_TRACE(i);
        finish(false);
        EXPECT_TRUE(autosave->hasUnsavedWork());
        EXPECT_EQ(autosave->failuresInARow(), int(i) + 1);
        EXPECT_EQ(autosave->retryWait(), waits[i]);
        // Just short of the wait no new try starts, and at the full wait the next one does.
        clock->advanceBy(waits[i] - 1ms);
        EXPECT_EQ(started, int(i) + 1);
        clock->advanceBy(1ms);
        EXPECT_EQ(started, int(i) + 2);
    }
    finish(true);
    EXPECT_EQ(autosave->failuresInARow(), 0);
    EXPECT_FALSE(autosave->hasUnsavedWork());
    // Success plans no further try: ten minutes later there are still 8 starts, the first save
    // plus 7 retries.
    clock->advanceBy(10min);
    EXPECT_EQ(started, int(waits.size()) + 1);
}

TEST_F(DraftAutosaveTest, AChangeOrRetryNowAfterAFailureTriesAgainWithoutWaitingForThePlannedTry)
{
    autosave->changed();
    clock->advanceBy(3s);
    finish(false);
    autosave->changed();
    clock->advanceBy(3s);
    EXPECT_EQ(started, 2) << "the pause of the new change";
    finish(false);
    // Two failures in a row give the second wait step, 6 s.
    EXPECT_EQ(autosave->retryWait(), 6s);
    autosave->retryNow();
    EXPECT_EQ(started, 3);
    finish(true);
    autosave->retryNow();
    EXPECT_EQ(started, 3) << "nothing left to try";
}

TEST_F(DraftAutosaveTest, ASaveWithoutAnAnswerPastTheLimitCountsAsFailedAndHoldsNothing)
{
    autosave = DraftAutosave::create(clock, 3s, [this](DraftAutosave::Done done) {
        ++started;
        running.push_back(std::move(done));
    });
    int notified = 0;
    autosave->setListener([&] { ++notified; });
    autosave->changed();
    clock->advanceBy(3s);
    ASSERT_EQ(started, 1);
    std::optional<bool> waited;
    autosave->saveNow([&](bool saved) { waited = saved; });
    // defaultAttemptLimit is the longest a save may run unanswered. Once it passes, the save
    // counts as failed and saveNow's waiter is told false.
    clock->advanceBy(DraftAutosave::defaultAttemptLimit - 1ms);
    EXPECT_TRUE(autosave->isSaving());
    clock->advanceBy(1ms);
    EXPECT_FALSE(autosave->isSaving());
    EXPECT_TRUE(autosave->lastAttemptTimedOut());
    EXPECT_EQ(waited, false);
    EXPECT_GT(notified, 0);

    // The next try goes out although the first never answered; the first's
    // late answer changes nothing.
    clock->advanceBy(3s);
    ASSERT_EQ(started, 2);
    // running holds the hung save's Done first, so this finish answers the hung save, and that
    // answer is ignored.
    finish(true);
    EXPECT_TRUE(autosave->isSaving()) << "the hung save's answer is not the running one's";
    finish(true);
    EXPECT_FALSE(autosave->isSaving());
    EXPECT_FALSE(autosave->lastAttemptTimedOut());
    EXPECT_FALSE(autosave->hasUnsavedWork());
}

TEST_F(DraftAutosaveTest, OneSaveAtATimeAndAChangeMadeMeanwhileGoesOutAfterIt)
{
    autosave->changed();
    clock->advanceBy(3s);
    autosave->changed();
    // The second change, made at 3 s, ends its pause at 6 s while the first save is still running.
    clock->advanceBy(10s);
    EXPECT_EQ(started, 1);
    finish(true);
    EXPECT_EQ(started, 2) << "the pause of the second change ended while the first save ran";

    // A change whose pause has not ended when the save returns waits for it.
    autosave->changed();
    finish(true);
    EXPECT_EQ(started, 2);
    clock->advanceBy(3s);
    EXPECT_EQ(started, 3);
}

TEST_F(DraftAutosaveTest, SaveNowSkipsThePauseAndReportsWhenEverythingIsSaved)
{
    struct Case {
        const char *name;
        std::function<void(DraftAutosaveTest &)> before;
        std::size_t runningAfterCall;
        std::vector<bool> saveResults; // how the started saves end, in order
        std::optional<bool> reported;
    };
    const std::vector<Case> cases{
        {"nothing pending", [](auto &) {}, 0, {}, true},
        {"a change in its pause", [](auto &t) { t.autosave->changed(); }, 1, {true}, true},
        {"a save running and a change after it",
         [](auto &t) {
             t.autosave->changed();
             t.clock->advanceBy(3s);
             t.autosave->changed();
         },
         1, {true, true}, true},
        {"a failing save", [](auto &t) { t.autosave->changed(); }, 1, {false}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs again for a fresh autosave in each case. started and running are cleared by
        // hand because SetUp leaves them.
        SetUp();
        started = 0;
        running.clear();
        c.before(*this);
        std::optional<bool> reported;
        autosave->saveNow([&](bool saved) { reported = saved; });
        // Only a change that is already waiting starts a save at once. When nothing is pending,
        // none starts and the waiter is told true without delay.
        EXPECT_EQ(running.size(), c.runningAfterCall);
        for (bool result : c.saveResults) {
            EXPECT_FALSE(reported.has_value());
            finish(result);
        }
        EXPECT_EQ(reported, c.reported);
        EXPECT_TRUE(running.empty());
    }
}

TEST_F(DraftAutosaveTest, ChangedNowGoesOutWithoutAPauseOnceTheRunningSaveEnds)
{
    autosave->changed();
    clock->advanceBy(3s);
    // changedNow skips the pause, but it still waits for the running save to end.
    autosave->changedNow();
    EXPECT_EQ(started, 1);
    finish(true);
    EXPECT_EQ(started, 2);
}

TEST_F(DraftAutosaveTest, SuspendedSavesNothingAndResumeSavesWhatWaited)
{
    autosave->changed();
    autosave->suspend(DraftAutosave::Suspension::deleting);
    // Work held by a suspension does not count as unsaved, so saveNow below reports true at once
    // and starts nothing.
    EXPECT_FALSE(autosave->hasUnsavedWork());
    clock->advanceBy(1min);
    autosave->changed();
    clock->advanceBy(1min);
    bool reported = false;
    autosave->saveNow([&](bool saved) { reported = saved; });
    EXPECT_TRUE(reported);
    EXPECT_EQ(started, 0);

    autosave->resume(DraftAutosave::Suspension::deleting);
    // Resuming starts the 3 s pause again for the change that waited.
    clock->advanceBy(3s);
    EXPECT_EQ(started, 1);
}

TEST_F(DraftAutosaveTest, EachReasonToSuspendIsLiftedOnItsOwnAndSavingGoesOnOnceNoneIsLeft)
{
    using Suspension = DraftAutosave::Suspension;
    autosave->changed();
    autosave->suspend(Suspension::conflict);
    autosave->suspend(Suspension::deletingElsewhere);
    EXPECT_TRUE(autosave->isSuspendedFor(Suspension::conflict));
    EXPECT_TRUE(autosave->isSuspendedFor(Suspension::deletingElsewhere));
    EXPECT_FALSE(autosave->isSuspendedFor(Suspension::refused));

    // A failed delete elsewhere does not lift the conflict's stop.
    autosave->resume(Suspension::deletingElsewhere);
    EXPECT_TRUE(autosave->isSuspended());
    autosave->retryNow();
    clock->advanceBy(1min);
    EXPECT_EQ(started, 0);
    // Lifting a reason that was never given changes nothing.
    autosave->resume(Suspension::refused);
    clock->advanceBy(1min);
    EXPECT_EQ(started, 0);

    autosave->resume(Suspension::conflict);
    EXPECT_FALSE(autosave->isSuspended());
    clock->advanceBy(3s);
    EXPECT_EQ(started, 1);
}

TEST_F(DraftAutosaveTest, DiscardedForgetsTheRunningSaveDropsWhatWaitedAndSavesNothingMore)
{
    autosave->changed();
    clock->advanceBy(3s);
    autosave->changed();
    std::vector<bool> told;
    autosave->saveNow([&](bool saved) { told.push_back(saved); });
    ASSERT_EQ(started, 1);

    // discard tells the waiter true at once, although a save is running and another change is
    // waiting.
    autosave->discard();
    EXPECT_EQ(told, std::vector<bool>{true}) << "waiters are not kept waiting for the running save";
    EXPECT_FALSE(autosave->hasUnsavedWork());
    // The running save's late failure brings nothing back.
    finish(false);
    EXPECT_FALSE(autosave->hasUnsavedWork());
    autosave->changed();
    autosave->changedNow();
    autosave->resume(DraftAutosave::Suspension::deleting);
    autosave->saveNow([&](bool saved) { told.push_back(saved); });
    clock->advanceBy(1min);
    // Still only the first save: changes, changedNow, resume and saveNow do not undo the discard,
    // and saveNow reports true.
    EXPECT_EQ(started, 1);
    EXPECT_EQ(told, (std::vector<bool>{true, true}));
}

TEST_F(DraftAutosaveTest, ATimerThatFiresAfterTheAutosaveIsGoneDoesNothing)
{
    autosave->changed();
    // The autosave is released before its pause ends; when the timer comes due afterwards, no save
    // starts.
    autosave.reset();
    clock->advanceBy(3s);
    EXPECT_EQ(started, 0);
}
