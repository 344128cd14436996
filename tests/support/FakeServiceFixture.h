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

    FakeService fake;
};

} // namespace scrivo::testing
