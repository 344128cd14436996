/*
 * Starts the built program as a separate process, with XDG_DATA_HOME pointed at a temporary folder
 * and the offscreen Qt platform, so it runs without a display and away from the user's own data.
 * The first test plants a store file that cannot be loaded. It checks that the process exits
 * non-zero, reports the reason on standard error, and leaves the file as it was. The second test
 * starts one copy and waits for its socket file. It then starts another on the same data folder
 * and checks that the second hands over and exits while the first keeps running.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The real program, started as a user would start it.
TEST(ProgramStart, AStoreThatCannotBeLoadedStopsTheProgramWithTheReason)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString data = home.filePath(QStringLiteral("data"));
    // The store lives two levels under the data folder; mkpath creates both before the file is
    // written.
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/Scrivo")));
    QFile garbage(data + QStringLiteral("/Scrivo/Scrivo.sqlite"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // 4096 identical bytes that are not a valid store, kept to compare against after the run.
    garbage.write(QByteArray(4096, '\x5a'));
    garbage.close();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(SCRIVO_PROGRAM), {});
    // The sixty-second bound keeps a program that never stops on the bad store from hanging the
    // test.
    ASSERT_TRUE(program.waitForFinished(60000)) << "the program kept running";
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_NE(program.exitCode(), 0);
    EXPECT_TRUE(errors.contains(QStringLiteral("Unresolved error "))) << errors.toStdString();
    // The file is left as it was for the user to look at.
    QFile after(garbage.fileName());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // A byte-for-byte comparison shows the program neither replaced nor truncated the file.
    EXPECT_EQ(after.readAll(), QByteArray(4096, '\x5a'));
}

TEST(ProgramStart, ASecondStartOnTheSameDataFolderHandsOverToTheRunningProgram)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString socket = home.filePath(QStringLiteral("data/Scrivo/Scrivo.socket"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(SCRIVO_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted());
    // Ready once it listens for later starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket) || first.state() != QProcess::Running; }, 60000));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(SCRIVO_PROGRAM), {});
    // Both states are read before the kills, which would change them, and both processes are
    // killed before any assert can return early and leave them running.
    const bool secondEnded = second.waitForFinished(60000);
    const bool firstStillRuns = first.state() == QProcess::Running;
    first.kill();
    first.waitForFinished();
    second.kill();
    second.waitForFinished();

    ASSERT_TRUE(secondEnded) << "the second start kept running beside the first";
    // Handing over counts as success, so the second start exits with zero.
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(second.readAllStandardError()).trimmed(),
              QStringLiteral("Scrivo is already running; its window has been brought to the front."));
    EXPECT_TRUE(firstStillRuns);
}
