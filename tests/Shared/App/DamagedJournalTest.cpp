// The real program with a journal that cannot be opened, or that cannot be
// written for a while (a full disk): the text typed is still kept, or the
// editor says that it is not, for as long as that lasts.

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

#include <sqlite3.h>

#include <signal.h>

#include <atomic>

namespace scrivo::test {

namespace {

using testing::DemoPublication;
using testing::FakeService;
using testing::RecordedRequest;
using testing::Reply;

constexpr std::int64_t postID = 102;

bool journalHolds(const ProgramRun &run, const QString &text)
{
    for (const QString &body : run.liveJournalBodies())
        if (body.contains(text))
            return true;
    return false;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files set aside in the data folder (without their companions).
QStringList setAside(const ProgramRun &run)
{
    QStringList found;
    for (const QString &name : QDir(run.dataFolder())
                                   .entryList({QStringLiteral("Journal.sqlite.unreadable-*")}, QDir::Files, QDir::Name))
        if (!name.endsWith(QStringLiteral("-wal")) && !name.endsWith(QStringLiteral("-shm")))
            found << QDir(run.dataFolder()).filePath(name);
    return found;
}

std::map<QString, QString> typing(const QString &text)
{
    return {{QStringLiteral("SCRIVO_TEST_TYPE"), text},
            {QStringLiteral("SCRIVO_TEST_POST"), QString::number(postID)}};
}

} // namespace

// Damaged, or a link (to a file it must never write): moved aside, a new
// one made, and text typed and then killed reaches the service at the next
// start.
TEST(DamagedJournalTest, AJournalThatCannotBeOpenedIsMovedAsideAndTheTextIsKept)
{
    enum class Damage { garbage, linkedWal };
    for (Damage damage : {Damage::garbage, Damage::linkedWal}) {
        SCOPED_TRACE(damage == Damage::garbage ? "garbage" : "a linked WAL");
        DemoPublication publication;
        FakeService fake;
        fake.start();
        testing::addLoginRoutes(fake, testing::LoginAccount{});
        publication.install(fake);
        ProgramRun run;
        QTemporaryDir elsewhere;
        ASSERT_TRUE(run.home.isValid() && elsewhere.isValid());
        run.storeAccount("tinyletter", 42, testing::LoginAccount{}.sid);
        const QString journal = QDir(run.dataFolder()).filePath(QString::fromLatin1(DraftJournal::fileName));
        const QString target = elsewhere.filePath(QStringLiteral("not the journal"));
        {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("someone else's file");
        }
        if (damage == Damage::garbage) {
            QFile file(journal);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'Z'));
        } else {
            // A journal an earlier run left, with a link where its WAL goes.
            run.leaveInJournal({JournalEntry{"post-old", "tinyletter", 42, -1, QStringLiteral("Old"), QString(),
                                             QStringLiteral("Older words"), ""}});
            ASSERT_TRUE(QFile::link(target, journal + QStringLiteral("-wal")));
        }

        const QString typed = QStringLiteral(" Kept despite the damage");
        run.start(fake, typing(typed));
        ASSERT_TRUE(run.waitForLine(QStringLiteral("typed")));
        // Killed once the journal has it, before the typing pause ends.
        ASSERT_TRUE(QTest::qWaitFor([&] { return journalHolds(run, typed.trimmed()); }, 30000));
        EXPECT_GE(run.endWith(SIGKILL), 0);
        EXPECT_FALSE(run.printedSomethingWith(QStringLiteral("not kept on this computer")));

        const QStringList aside =
            QDir(run.dataFolder()).entryList({QStringLiteral("Journal.sqlite.unreadable-*")}, QDir::AllEntries | QDir::System);
        EXPECT_FALSE(aside.isEmpty());
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "someone else's file");

        run.start(fake);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                auto post = publication.post(postID);
                return post && post->value("draft_body", "").find(typed.trimmed().toStdString()) != std::string::npos;
            },
            60000));
        EXPECT_GE(run.endWith(SIGTERM), 0);
    }
}

// Unsaved text that cannot be read is said over the columns at the start that
// finds it, with the file it is kept in, and not again: a journal damaged
// after a kill (its text in the WAL, which is set aside with it), and one
// entry whose rows do not give a text (set aside alone, while the other
// entry still reaches the service).
TEST(DamagedJournalTest, TextThatCannotBeReadIsSaidOverTheColumnsWithTheFileItIsKeptIn)
{
    const QString said = StoreProblemBar::unreadableText(QStringLiteral("%2"), QStringLiteral("%1"))
                             .section(QStringLiteral("%1"), 0, 0);
    enum class Damage { fileCutShort, oneEntry };
    for (Damage damage : {Damage::fileCutShort, Damage::oneEntry}) {
        SCOPED_TRACE(damage == Damage::fileCutShort ? "a file cut short" : "one entry");
        DemoPublication publication;
        FakeService fake;
        fake.start();
        testing::addLoginRoutes(fake, testing::LoginAccount{});
        publication.install(fake);
        std::atomic<bool> serviceDown = damage == Damage::fileCutShort;
        fake.onPrefix("PUT", "/api/v1/drafts/", [&](const RecordedRequest &request) {
            return serviceDown ? Reply::json(500, "{}") : publication.onPost(request);
        });
        ProgramRun run;
        ASSERT_TRUE(run.home.isValid());
        run.storeAccount("tinyletter", 42, testing::LoginAccount{}.sid);
        const QString journal = QDir(run.dataFolder()).filePath(QString::fromLatin1(DraftJournal::fileName));
        const QString typed = QStringLiteral(" Typed while no save went through");
        QByteArray killedWal;
        if (damage == Damage::fileCutShort) {
            // A journal that has been written before: its pages are in it.
            run.leaveInJournal({JournalEntry{"post-elsewhere", "otherletter", 7, 5, QStringLiteral("Other"), QString(),
                                             QString(4000, QLatin1Char('o')), ""}});
            run.start(fake, typing(typed));
            ASSERT_TRUE(run.waitForLine(QStringLiteral("typed")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return journalHolds(run, typed.trimmed()); }, 30000));
            EXPECT_GE(run.endWith(SIGKILL), 0);
            killedWal = bytesOf(journal + QStringLiteral("-wal"));
            ASSERT_FALSE(killedWal.isEmpty()) << "the typed text is in the WAL";
            QFile file(journal);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(1000));
        } else {
            run.leaveInJournal({JournalEntry{"post-good", "tinyletter", 42, -1, QStringLiteral("Good"), QString(),
                                             QStringLiteral("Recovered despite its neighbour"), ""},
                                JournalEntry{"post-bad", "tinyletter", 42, -1, QStringLiteral("Bad"), QString(),
                                             QStringLiteral("Bad é"), ""}});
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(journal).constData(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db,
                                   "UPDATE DraftCopy SET body = X'426164E9' WHERE draft = "
                                   "(SELECT id FROM Draft WHERE key = 'post-bad')",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        ASSERT_TRUE(setAside(run).isEmpty());

        serviceDown = false;
        run.start(fake);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return run.lastWith(QStringLiteral("store: ")).contains(said) || !run.running(); }, 60000))
            << run.lines.join('\n').toStdString();
        const QStringList aside = setAside(run);
        ASSERT_EQ(aside.size(), 1);
        const QString line = run.lastWith(QStringLiteral("store: "));
        EXPECT_TRUE(line.startsWith(QStringLiteral("store: ") + said)) << line.toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral("They are kept in %1.").arg(aside.front()))) << line.toStdString();
        if (damage == Damage::fileCutShort) {
            // The WAL the kill left, with the typed text, as it was.
            EXPECT_EQ(bytesOf(aside.front() + QStringLiteral("-wal")), killedWal);
        } else {
            // A new post, made from the good entry alone.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    for (std::int64_t id : publication.ids()) {
                        auto post = publication.post(id);
                        if (post && post->value("draft_body", "").find("Recovered despite") != std::string::npos)
                            return true;
                    }
                    return false;
                },
                60000));
            for (std::int64_t id : publication.ids())
                EXPECT_NE(publication.post(id)->value("draft_title", ""), "Bad") << "what cannot be read is not sent";
        }
        EXPECT_GE(run.endWith(SIGTERM), 0);

        // Said once: the next start has it aside already.
        run.lines.clear();
        run.start(fake);
        // The bar is given what was set aside before the window shows.
        ASSERT_TRUE(run.waitForLine(QStringLiteral("store: hidden")));
        EXPECT_FALSE(run.printedSomethingWith(said));
        EXPECT_EQ(setAside(run), aside);
        EXPECT_GE(run.endWith(SIGTERM), 0);
    }
}

// Writes fail (a full disk): the editor's bar says that changes are not kept
// on this computer and why, as long as that lasts; the write is tried again,
// and once one succeeds the words go and the text is on disk.
TEST(DamagedJournalTest, AFailingJournalIsSaidUntilAWriteSucceeds)
{
    DemoPublication publication;
    FakeService fake;
    fake.start();
    testing::addLoginRoutes(fake, testing::LoginAccount{});
    publication.install(fake);
    // The service does not take the text in this run.
    std::atomic<bool> serviceDown = true;
    fake.onPrefix("PUT", "/api/v1/drafts/", [&](const RecordedRequest &request) {
        return serviceDown ? Reply::json(500, "{}") : publication.onPost(request);
    });
    ProgramRun run;
    ASSERT_TRUE(run.home.isValid());
    run.storeAccount("tinyletter", 42, testing::LoginAccount{}.sid);
    const QString full = run.home.filePath(QStringLiteral("disk is full"));
    {
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto env = typing(QStringLiteral(" Typed on a full disk"));
    env[QStringLiteral("SCRIVO_TEST_JOURNAL_FAULT")] = full;
    run.start(fake, env);
    const QString notKept = JournalHealth::writeFailedText(QStringLiteral("database or disk is full"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.lastWith(QStringLiteral("bar: ")).contains(notKept) || !run.running(); },
                                60000))
        << run.lines.join('\n').toStdString();
    // It stays said while the writes fail, beside the failed save.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return run.lastWith(QStringLiteral("bar: ")).contains(QStringLiteral("Not saved.")) || !run.running(); },
        60000));
    EXPECT_TRUE(run.lastWith(QStringLiteral("bar: ")).contains(notKept));

    // Room again: the next try writes the text, and the bar stops saying it.
    QFile::remove(full);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !run.lastWith(QStringLiteral("bar: ")).contains(notKept) || !run.running(); }, 60000));
    EXPECT_TRUE(run.lastWith(QStringLiteral("bar: ")).contains(QStringLiteral("Not saved.")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return journalHolds(run, QStringLiteral("Typed on a full disk")); }, 30000));
    EXPECT_GE(run.endWith(SIGKILL), 0);

    serviceDown = false;
    run.start(fake);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            auto post = publication.post(postID);
            return post && post->value("draft_body", "").find("Typed on a full disk") != std::string::npos;
        },
        60000));
    EXPECT_GE(run.endWith(SIGTERM), 0);
}

} // namespace scrivo::test
