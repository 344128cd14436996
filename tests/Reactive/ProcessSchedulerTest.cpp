#include "Reactive/ProcessScheduler.h"

#include "support/ThreadNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>

using namespace scrivo;

// A queue's thread bears the queue's name from the moment it is made, so a
// debugger or `top -H` tells the program's threads apart; names past the 15
// bytes a thread's name holds are cut.
TEST(ProcessScheduler, EachQueueRunsOnAThreadBearingItsName)
{
    struct Case {
        const char *name;
        const char *shown;
    };
    const Case cases[] = {
        {"queue-a", "queue-a"},
        {"a-queue-named-at-length", "a-queue-named-a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto scheduler = rx::makeProcessScheduler(c.name);
        const auto names = scrivo::testing::threadNames();
        EXPECT_EQ(std::count(names.begin(), names.end(), c.shown), 1);
        std::promise<std::string> runsOn;
        scheduler->schedule([&runsOn] { runsOn.set_value(scrivo::testing::currentThreadName()); });
        EXPECT_EQ(runsOn.get_future().get(), c.shown);
    }
}
