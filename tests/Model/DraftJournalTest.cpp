#include "Model/DraftJournal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace scrivo;

namespace {

JournalEntry entry(const std::string &key, const QString &body, std::int64_t postID = 7)
{
    return JournalEntry{key, "tinyletter", 42, postID, QStringLiteral("Title “quoted”"), QStringLiteral("Sub"), body,
                        "2024-05-01T09:00:00.000Z"};
}

std::vector<JournalEntry> reopened(const QTemporaryDir &dir)
{
    auto opened = DraftJournal::open(dir.path());
    auto *journal = std::get_if<std::shared_ptr<DraftJournal>>(&opened);
    if (!journal)
        return {};
    return (*journal)->entriesAtOpen();
}

mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

} // namespace

TEST(DraftJournal, WhatIsHandedOverIsThereAtTheNextOpenTheLatestPerPost)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
        EXPECT_TRUE(journal->entriesAtOpen().empty());
        journal->put(entry("post-a", QStringLiteral("first")));
        journal->put(entry("post-b", QStringLiteral("Ünïcode ✓ and\nlines"), -1));
        journal->put(entry("post-a", QStringLiteral("second")));
        journal->flush();
        auto read = std::get<std::vector<JournalEntry>>(journal->read());
        ASSERT_EQ(read.size(), 2u);
        EXPECT_FALSE(journal->lastError());
        // Not flushed: the journal still writes it before it goes.
        journal->put(entry("post-c", QStringLiteral("third")));
    }
    const auto entries = reopened(dir);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], entry("post-a", QStringLiteral("second")));
    EXPECT_EQ(entries[1], entry("post-b", QStringLiteral("Ünïcode ✓ and\nlines"), -1));
    EXPECT_EQ(entries[2], entry("post-c", QStringLiteral("third")));
}

TEST(DraftJournal, ARemovedEntryIsGoneAndTheFilesAreOwnerOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
        journal->put(entry("post-a", QStringLiteral("kept")));
        journal->put(entry("post-b", QStringLiteral("confirmed")));
        journal->flush();
        journal->remove("post-b");
        journal->remove("post-never-written");
        journal->flush();
        for (const QFileInfo &file : QDir(dir.path()).entryInfoList(QDir::Files))
            EXPECT_EQ(modeOf(file.filePath()), mode_t(0600)) << file.fileName().toStdString();
    }
    const auto entries = reopened(dir);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].key, "post-a");
}

TEST(DraftJournal, ABrokenFileIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile garbage(QDir(dir.path()).filePath(QString::fromLatin1(DraftJournal::fileName)));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x5a'));
    garbage.close();
    auto opened = DraftJournal::open(dir.path());
    ASSERT_TRUE(std::holds_alternative<PlatformError>(opened));
    EXPECT_EQ(std::get<PlatformError>(opened).domain, "sqlite");
}

TEST(DraftJournal, WhatWasSentIsKeptAndAFileOfTheEarlierFormOpensWithItsTexts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The file as the program wrote it before it kept what it sent.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(QDir(dir.path()).filePath("Journal.sqlite")).constData(), &db),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE UnsentText (key TEXT PRIMARY KEY, domain TEXT NOT NULL, authorID INTEGER "
                               "NOT NULL, postID INTEGER NOT NULL, title TEXT NOT NULL, subtitle TEXT NOT NULL, body "
                               "TEXT NOT NULL, baseUpdatedAt TEXT NOT NULL);"
                               "INSERT INTO UnsentText VALUES ('post-old', 'tinyletter', 42, 7, 'Old', 'Sub', "
                               "'Left by the earlier form', '2024-05-01T09:00:00.000Z');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    JournalEntry sent = entry("post-sent", QStringLiteral("typed after the create"), -1);
    sent.sentDigests = {"0a1b", "2c3d"};
    sent.createSentAt = "2024-05-01T09:00:01.000Z";
    {
        auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
        ASSERT_EQ(journal->entriesAtOpen().size(), 1u);
        const auto &old = journal->entriesAtOpen().front();
        EXPECT_EQ(old.body, "Left by the earlier form");
        EXPECT_EQ(old.postID, 7);
        EXPECT_TRUE(old.sentDigests.empty());
        EXPECT_TRUE(old.createSentAt.empty());
        journal->put(sent);
    }
    const auto entries = reopened(dir);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], sent);
}
