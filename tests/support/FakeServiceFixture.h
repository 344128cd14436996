#pragma once

#include "support/FakeService.h"

#include <gtest/gtest.h>

#include <chrono>

namespace scrivo::testing {

// The service host that tests use; the fake's certificate covers it and its
// subdomains.
inline constexpr const char *testServiceHost = "plumeway.test";
// The path of the test's own request behind the program's answers.
inline constexpr const char *probePath = "/test-probe";

// Starts a fake service for one test and points the program at it: the
// service host becomes "plumeway.test", every connection goes to the fake's
// port and its CA is trusted (next to the system's).
class FakeServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Waits until the program has taken in every answer the fake has given:
    // each request the fake received is answered in full, then a request of
    // the test's own goes through the transport and back to the main thread
    // behind them. False when that does not happen within `limit` (an answer
    // still held back, or a transport that does not answer).
    // Only for tests whose main thread is the real one.
    bool answersHandled(std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Waits until every request the program has started so far would have
    // reached the fake: what was posted to the main loop has run, each serial
    // queue the service clients start their requests on has come past a
    // marker put behind it, and then every request the fake got is answered
    // and taken in (answersHandled). A check that nothing was sent counts
    // the fake's requests after this, not after a turn of the event loop.
    bool requestsStartedSoFarArrived(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The requests the fake got from the program: the test's own probes left out.
    std::size_t programRequestCount() const;

    FakeService fake;
};

} // namespace scrivo::testing
