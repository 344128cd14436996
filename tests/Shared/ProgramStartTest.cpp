/*
 * Starts the built program in a separate process as a user would, with its data folder pointed at
 * a temporary one that holds an unreadable store file. It checks that the program exits with a
 * non-zero code, prints the reason on standard error and leaves the file untouched.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// The real program, started as a user would start it.
TEST(ProgramStart, AStoreThatCannotBeLoadedStopsTheProgramWithTheReason)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString data = home.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/Scrivo")));
    QFile garbage(data + QStringLiteral("/Scrivo/Scrivo.sqlite"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // Fills the store file with 4096 bytes of one repeated value, so it cannot be loaded; the same
    // bytes are compared again at the end.
    garbage.write(QByteArray(4096, '\x5a'));
    garbage.close();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(SCRIVO_PROGRAM), {});
    // A one-minute limit: a program that hangs instead of stopping fails here.
    ASSERT_TRUE(program.waitForFinished(60000)) << "the program kept running";
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_NE(program.exitCode(), 0);
    EXPECT_TRUE(errors.contains(QStringLiteral("Unresolved error "))) << errors.toStdString();
    // The file is left as it was for the user to look at.
    QFile after(garbage.fileName());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), QByteArray(4096, '\x5a'));
}
