/*
 * Runs `SecretStore` against the session's real Secret Service. It checks that a missing key reads
 * as an empty optional rather than an error, that a secret with quotes and non-ASCII text comes
 * back intact, that removing one key keeps the others, and that two service names never see each
 * other's entries. `write` and `remove` return an error that is empty on success.
 */
#include "Model/SecretStore.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace scrivo;

namespace {

// Each test gets its own service name, so parallel runs never share entries.
QString uniqueService()
{
    // The random UUID keeps entries from separate runs apart.
    return "scrivo-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

TEST(SecretStore, WritesReadsAndRemovesEntries)
{
    SecretStore store(uniqueService());
    ASSERT_TRUE(store.probe()) << "the test session must provide a working Secret Service";

    auto missing = store.read("a");
    ASSERT_TRUE(std::holds_alternative<std::optional<std::string>>(missing));
    EXPECT_FALSE(std::get<std::optional<std::string>>(missing).has_value());

    const std::string secret = "s:\"quoted\" ünïcode 🔑";
    ASSERT_FALSE(store.write("a", secret));
    ASSERT_FALSE(store.write("b", "other"));
    auto read = store.read("a");
    ASSERT_TRUE(std::holds_alternative<std::optional<std::string>>(read));
    EXPECT_EQ(std::get<std::optional<std::string>>(read), secret);

    EXPECT_FALSE(store.remove("a"));
    EXPECT_FALSE(std::get<std::optional<std::string>>(store.read("a")).has_value());
    EXPECT_EQ(std::get<std::optional<std::string>>(store.read("b")), "other") << "removing one entry keeps the others";
    // A second `remove` of the same key must also return no error.
    EXPECT_FALSE(store.remove("a")) << "removing a missing entry is not a failure";
    store.remove("b");
}

TEST(SecretStore, ServicesDoNotShareEntries)
{
    SecretStore one(uniqueService()), two(uniqueService());
    ASSERT_FALSE(one.write("key", "first"));
    EXPECT_FALSE(std::get<std::optional<std::string>>(two.read("key")).has_value());
    // The test cleans up after itself so no entry stays in the session's keyring.
    one.remove("key");
}
