/*
 * Checks that SIGTERM, SIGINT and SIGHUP raised at this process do not end it but come out of
 * QuitSignals as quitRequested emissions, carrying each signal number in the order raised.
 */
#include "Shared/Leaving/QuitSignals.h"

#include <gtest/gtest.h>

#include <QTest>

#include <signal.h>

#include <vector>

using namespace scrivo;

TEST(QuitSignals, EachSignalToEndReachesTheEventLoopInsteadOfEndingTheProcess)
{
    QuitSignals quitSignals;
    std::vector<int> received;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, [&](int number) { received.push_back(number); });
    const std::vector<int> sent{SIGTERM, SIGINT, SIGHUP};
    for (int number : sent)
        ASSERT_EQ(::raise(number), 0);
    // The handler only wrote them down; the loop delivers them.
    EXPECT_TRUE(received.empty());
    // Lets the event loop run for up to five seconds until all three numbers have come through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == sent.size(); }, 5000));
    EXPECT_EQ(received, sent);
}
