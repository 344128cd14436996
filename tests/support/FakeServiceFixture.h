#pragma once

#include "support/FakeService.h"

#include <gtest/gtest.h>

namespace scrivo::testing {

// The service host that tests use; the fake's certificate covers it and its
// subdomains.
inline constexpr const char *testServiceHost = "plumeway.test";

// Starts a fake service for one test and points the program at it: the
// service host becomes "plumeway.test", every connection goes to the fake's
// port and its CA is trusted (next to the system's).
class FakeServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    FakeService fake;
};

} // namespace scrivo::testing
