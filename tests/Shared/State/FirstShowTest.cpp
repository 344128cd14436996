/*
 * Tests FirstShow's global hold on work. With nothing held, work passed to after() runs at once.
 * After hold(), work waits until release(), which runs it in the order it was added, skips work
 * whose context object was destroyed, and runs each piece only once.
 */
#include "Shared/State/FirstShow.h"

#include <gtest/gtest.h>

#include <QObject>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace scrivo;

TEST(FirstShowTest, WithNothingHeldWorkRunsAtOnce)
{
    ASSERT_FALSE(FirstShow::held());
    QObject context;
    bool ran = false;
    FirstShow::after(&context, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(FirstShowTest, HeldWorkRunsInItsOrderOnReleaseUnlessItsContextHasGone)
{
    FirstShow::hold(std::chrono::hours(1));
    QObject kept;
    auto gone = std::make_unique<QObject>();
    std::vector<std::string> ran;
    FirstShow::after(&kept, [&] { ran.push_back("first"); });
    FirstShow::after(gone.get(), [&] { ran.push_back("gone"); });
    FirstShow::after(&kept, [&] {
        ran.push_back("second");
        // Work that work adds runs at once: nothing is held any more.
        FirstShow::after(&kept, [&] { ran.push_back("added"); });
    });
    // Destroying the context before release drops the work tied to it, so "gone" never shows up in
    // the results.
    gone.reset();
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(FirstShow::held());

    FirstShow::release();
    EXPECT_FALSE(FirstShow::held());
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "added"}));
    // A second release finds nothing queued, so no work runs again.
    FirstShow::release();
    EXPECT_EQ(ran.size(), 3u) << "each runs once";
}
