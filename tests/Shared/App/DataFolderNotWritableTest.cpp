// The real program with a data folder it cannot write: it starts, the window
// says that nothing can be stored on this computer and why, the editor says
// that changes are not kept here, and the author logs in and writes: the
// text reaches the service.

#include "support/ProgramRun.h"

#include "Shared/App/StoreProblemBar.h"
#include "Shared/EditorPage/Draft/JournalHealth.h"

#include "support/DemoPublication.h"
#include "support/FakeService.h"
#include "support/LoginRoutes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>

namespace scrivo::test {

namespace {

using testing::DemoPublication;
using testing::FakeService;

constexpr std::int64_t postID = 102;

} // namespace

TEST(DataFolderNotWritableTest, TheProgramStartsSaysWhyNothingIsStoredAndTheAuthorLogsInAndWrites)
{
    struct Case {
        const char *name;
        // Modes stop nobody who runs as root; a file in the way stops anyone.
        bool needsModes;
        // Makes the data folder unwritable; the reason the window gives.
        std::function<QString(const ProgramRun &)> prepare;
    };
    const Case cases[] = {
        {"a file where the data folder should be", false,
         [](const ProgramRun &run) {
             QDir().mkpath(QFileInfo(run.dataFolder()).path());
             QFile blocker(run.dataFolder());
             EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
             blocker.write("in the way");
             return QStringLiteral("Cannot create the data folder %1: Not a directory").arg(run.dataFolder());
         }},
        {"a read-only data folder", true,
         [](const ProgramRun &run) {
             QDir().mkpath(run.dataFolder());
             // A lock left by a run that was killed, which the folder does
             // not let anyone take over.
             QFile lock(QDir(run.dataFolder()).filePath(QStringLiteral("Scrivo.lock")));
             EXPECT_TRUE(lock.open(QIODevice::WriteOnly));
             lock.write("2147483646\nScrivo\n\n");
             lock.close();
             ::chmod(QFile::encodeName(run.dataFolder()).constData(), 0555);
             return QStringLiteral("Cannot write in the data folder %1: Permission denied").arg(run.dataFolder());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsModes && ::geteuid() == 0) {
            std::cout << "[   NOTE   ] not checked as root, whom modes do not stop: " << c.name << std::endl;
            continue;
        }
        DemoPublication publication;
        FakeService fake;
        fake.start();
        const testing::LoginAccount account;
        testing::addLoginRoutes(fake, account);
        publication.install(fake);
        ProgramRun run;
        ASSERT_TRUE(run.home.isValid());
        // The session goes to the keyring: the store keeps nothing past the run.
        run.withKeyring = true;
        const QString reason = c.prepare(run);

        const QString typed = QStringLiteral(" Written with nowhere to store it");
        run.start(fake, {{QStringLiteral("SCRIVO_TEST_TYPE"), typed},
                         {QStringLiteral("SCRIVO_TEST_POST"), QString::number(postID)},
                         {QStringLiteral("SCRIVO_TEST_LOGIN"),
                          QString::fromStdString(account.email + " " + account.password)}});
        const QString storeLine = QStringLiteral("store: ") + StoreProblemBar::text(reason);
        ASSERT_TRUE(run.waitForLine(storeLine)) << run.lines.join('\n').toStdString();
        ASSERT_TRUE(run.waitForLine(QStringLiteral("typed"))) << run.lines.join('\n').toStdString();
        // The editor's bar says that changes are not kept here, as it does
        // for any journal that cannot be opened.
        const QString notKept = JournalHealth::unavailableText(QStringLiteral("%1")).section(QStringLiteral("%1"), 0, 0);
        EXPECT_TRUE(run.lastWith(QStringLiteral("bar: ")).startsWith(QStringLiteral("bar: ") + notKept))
            << run.lines.join('\n').toStdString();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                auto post = publication.post(postID);
                return post && post->value("draft_body", "").find(typed.trimmed().toStdString()) != std::string::npos;
            },
            60000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return run.lastWith(QStringLiteral("unsaved: ")) == QStringLiteral("unsaved: no"); },
                                    30000));
        EXPECT_TRUE(run.printed(storeLine)) << "said for the whole run";
        EXPECT_FALSE(run.printedSomethingWith(QStringLiteral("alert: "))) << run.lines.join('\n').toStdString();
        EXPECT_GE(run.endWith(SIGTERM), 0);
        EXPECT_TRUE(run.exitedNormally());

        // Nothing was written where it could not be.
        if (c.needsModes) {
            EXPECT_EQ(QDir(run.dataFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                      QStringList{QStringLiteral("Scrivo.lock")});
            ::chmod(QFile::encodeName(run.dataFolder()).constData(), 0700);
        } else {
            QFile blocker(run.dataFolder());
            ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
            EXPECT_EQ(blocker.readAll(), "in the way");
        }
    }
}

} // namespace scrivo::test
