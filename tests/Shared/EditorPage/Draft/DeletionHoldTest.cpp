/*
 * Checks how DeletionHold, wrapped around a real DraftAutosave, stops saving while a delete
 * request is unanswered and then settles whatever waited according to that answer. Each test
 * starts the hold with a change pending or a save running, then asks for a save the way the quit
 * path does. It ends the hold with true for a deleted post or false for a failed delete, and
 * checks which saves started and what the waiter was told.
 */
#include "Reactive/VirtualScheduler.h"
#include "Shared/EditorPage/Draft/DeletionHold.h"
#include "Shared/EditorPage/Draft/DraftAutosave.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

using namespace scrivo;
using namespace std::chrono_literals;

namespace {

// A hold over a real autosave on a virtual clock, whose saves the test ends
// by hand: each started save waits in `running` until finish() ends it.
class DeletionHoldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 3-second pause is how long the autosave waits after a change before calling this
        // save function.
        autosave = DraftAutosave::create(clock, 3s, [this](DraftAutosave::Done done) {
            ++started;
            running.push_back(std::move(done));
        });
        hold = std::make_unique<DeletionHold>(autosave);
    }

    void finish(bool saved)
    {
        ASSERT_FALSE(running.empty());
        auto done = std::move(running.front());
        running.erase(running.begin());
        done(saved);
    }

    // Asks for a save as the quit path does: true once `done` has been told.
    std::shared_ptr<std::optional<bool>> saveNow()
    {
        // The slot is shared so that the callback and the test see the same value; it stays empty
        // until the waiter is told.
        auto told = std::make_shared<std::optional<bool>>();
        DraftAutosave::Done done = [told](bool saved) { *told = saved; };
        // wait returns true when the hold keeps the waiter. Only otherwise does the autosave
        // receive the request.
        if (!hold->wait(done))
            autosave->saveNow(std::move(done));
        return told;
    }

    std::shared_ptr<rx::VirtualScheduler> clock = std::make_shared<rx::VirtualScheduler>();
    std::shared_ptr<DraftAutosave> autosave;
    std::unique_ptr<DeletionHold> hold;
    int started = 0;
    std::vector<DraftAutosave::Done> running;
};

} // namespace

TEST_F(DeletionHoldTest, WhileTheDeleteIsUnansweredNothingIsSavedButWhatWaitsStillCounts)
{
    autosave->changed();
    hold->start();
    EXPECT_TRUE(hold->isHolding());
    autosave->changed();
    // A minute is far past the 3-second pause, so any save that the hold did not block would have
    // started by now.
    clock->advanceBy(1min);
    autosave->retryNow();
    EXPECT_EQ(started, 0);
    // The autosave alone would call the held change nothing to wait for.
    EXPECT_FALSE(autosave->hasUnsavedWork());
    EXPECT_TRUE(hold->hasUnsavedWork());
    const auto told = saveNow();
    EXPECT_FALSE(told->has_value()) << "a save asked for now waits for the delete's answer";
}

TEST_F(DeletionHoldTest, ADeleteThatSucceededDropsWhatWaitedAndTellsTheWaitersItIsSaved)
{
    autosave->changed();
    hold->start();
    const auto told = saveNow();
    hold->end(true);
    EXPECT_FALSE(hold->isHolding());
    EXPECT_EQ(*told, true);
    EXPECT_TRUE(autosave->isDiscarded());
    autosave->changed();
    clock->advanceBy(1min);
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(autosave->hasUnsavedWork());
}

TEST_F(DeletionHoldTest, ADeleteThatFailedLetsSavingGoOnAndTheWaitersHearHowItEnded)
{
    for (const bool saveSucceeds : {true, false}) {
        SCOPED_TRACE(saveSucceeds ? "the save succeeds" : "the save fails");
        // SetUp runs again so each pass gets a fresh autosave and hold. started is reset by hand
        // because SetUp leaves it as it is.
        SetUp();
        started = 0;
        autosave->changed();
        hold->start();
        const auto told = saveNow();
        hold->end(false);
        EXPECT_FALSE(hold->isHolding());
        ASSERT_EQ(started, 1) << "what waited goes out at once for the waiter";
        EXPECT_FALSE(told->has_value());
        finish(saveSucceeds);
        EXPECT_EQ(*told, saveSucceeds);
    }
}

TEST_F(DeletionHoldTest, ASaveUnderWayWhenTheHoldStartsStillCountsAndIsWaitedFor)
{
    autosave->changed();
    // This reaches the 3-second pause, so the save has started before the hold begins.
    clock->advanceBy(3s);
    ASSERT_EQ(started, 1);
    hold->start();
    EXPECT_TRUE(hold->hasUnsavedWork());
    const auto told = saveNow();
    finish(true);
    EXPECT_FALSE(told->has_value()) << "the answer to the delete decides";
    hold->end(true);
    EXPECT_EQ(*told, true);
}

TEST_F(DeletionHoldTest, AFailedDeleteLiftsItsOwnHoldOnlyNotAConflictsStop)
{
    autosave->changed();
    // The conflict's suspension is set before the hold and has to outlive it.
    autosave->suspend(DraftAutosave::Suspension::conflict);
    hold->start();
    hold->end(false);
    EXPECT_FALSE(hold->isHolding());
    clock->advanceBy(1min);
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(autosave->isSuspendedFor(DraftAutosave::Suspension::conflict));
    // Ending a hold that was not started changes nothing.
    hold->end(true);
    EXPECT_FALSE(autosave->isDiscarded());
}
