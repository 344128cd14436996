#include "support/HostileServer.h"
#include "support/TestAuthority.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace scrivo::testing;

// The program quits while requests are still starting, over and over; every
// run must end cleanly.
TEST(QuitDuringRequests, EveryRunExitsCleanly)
{
    // Takes each request and keeps it open until the program has gone.
    HostileServer server([](HostilePeer &peer) { peer.waitForClose(30000); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SCRIVO_SERVICE_HOST"), QStringLiteral("plumeway.test"));
    env.insert(QStringLiteral("SCRIVO_CONNECT_TO"), QString::fromStdString(server.connectTo()));
    env.insert(QStringLiteral("SCRIVO_CA_FILE"), QString::fromStdString(TestAuthority::shared()->certificateFile()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    constexpr int runs = 20;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(SCRIVO_QUIT_PROGRAM), {QStringLiteral("8")});
        ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }
}
