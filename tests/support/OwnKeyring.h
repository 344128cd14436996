#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

namespace scrivo::testing {

// Tests that lock the keyring or take the desktop's prompter run in a
// session of their own: the test program runs the current test again in a
// fresh private session with its own keyring, so tests that run beside it
// never find their keyring locked. True in the outer run, which has then
// checked the inner one; the test body runs where it is false.
inline bool rerunInOwnKeyring()
{
    if (qEnvironmentVariableIsSet("SCRIVO_OWN_KEYRING"))
        return false;
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("SCRIVO_IN_TEST_SESSION"));
    environment.insert(QStringLiteral("SCRIVO_OWN_KEYRING"), QStringLiteral("1"));
    QProcess inner;
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::ForwardedChannels);
    inner.start(QStringLiteral(SCRIVO_SOURCE_DIR "/scripts/with-test-session"),
                {QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    EXPECT_TRUE(inner.waitForFinished(120000));
    EXPECT_EQ(inner.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(inner.exitCode(), 0) << "the test in its own keyring failed (its output is above)";
    return true;
}

} // namespace scrivo::testing
