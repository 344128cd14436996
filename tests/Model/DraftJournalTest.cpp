#include "Model/DraftJournal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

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

// A journal that cannot be opened would turn the journal off at every start:
// it is moved aside, kept, and a new one is made. A link is moved, and what
// it points to is never written.
TEST(DraftJournal, AFileThatCannotBeOpenedIsMovedAsideAndANewOneMade)
{
    enum class Damage { garbage, cutShort, linkedFile, linkedWal };
    for (Damage damage : {Damage::garbage, Damage::cutShort, Damage::linkedFile, Damage::linkedWal}) {
        SCOPED_TRACE(int(damage));
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        ASSERT_TRUE(dir.isValid() && elsewhere.isValid());
        const QString path = QDir(dir.path()).filePath(QString::fromLatin1(DraftJournal::fileName));
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        const QByteArray targetBytes(1000, 'T');
        {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(targetBytes);
        }
        switch (damage) {
        case Damage::garbage: {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, '\x5a'));
            break;
        }
        case Damage::cutShort: {
            {
                auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
                for (int i = 0; i < 50; ++i)
                    journal->put(entry("post-" + std::to_string(i), QString(2000, QLatin1Char('x'))));
                journal->flush();
            }
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_GT(file.size(), 4096);
            ASSERT_TRUE(file.resize(file.size() / 2 + 100));
            break;
        }
        case Damage::linkedFile:
            ASSERT_TRUE(QFile::link(target, path));
            break;
        case Damage::linkedWal: {
            // A journal an earlier run left, with a link where its WAL goes.
            {
                auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
                journal->put(entry("post-a", QStringLiteral("before")));
                journal->flush();
            }
            ASSERT_TRUE(QFile::link(target, path + QStringLiteral("-wal")));
            break;
        }
        }

        auto opened = DraftJournal::open(dir.path());
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<DraftJournal>>(opened))
            << std::get<PlatformError>(opened).description;
        auto journal = std::get<std::shared_ptr<DraftJournal>>(opened);
        ASSERT_TRUE(journal->setAside().has_value());
        const QString aside = journal->setAside()->path;
        EXPECT_TRUE(QFileInfo(aside).fileName().startsWith(QStringLiteral("Journal.sqlite.unreadable-")));
        EXPECT_TRUE(QFileInfo::exists(aside) || QFileInfo(aside + QStringLiteral("-wal")).isSymLink());
        // The new journal works.
        journal->put(entry("post-new", QStringLiteral("typed after")));
        journal->flush();
        EXPECT_FALSE(journal->lastError());
        journal.reset();
        const auto entries = reopened(dir);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].body, "typed after");
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), targetBytes);
    }
}

TEST(DraftJournal, WhereNoneCanBeMadeTheErrorSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto opened = DraftJournal::open(dir.filePath(QStringLiteral("no such folder")));
    ASSERT_TRUE(std::holds_alternative<PlatformError>(opened));
    EXPECT_FALSE(std::get<PlatformError>(opened).description.empty());
}

// A write that fails (a full disk) is told, tried again, and the word taken
// back once a write succeeds; nothing handed over meanwhile is lost.
TEST(DraftJournal, AFailedWriteIsToldRetriedAndClearedOnceOneSucceeds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::atomic<bool> full = true;
    std::mutex mutex;
    std::condition_variable toldMore;
    std::vector<std::optional<std::string>> told;
    {
        auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
        journal->setWriteFaultForTesting([&]() -> std::optional<PlatformError> {
            if (full)
                return PlatformError{"sqlite", 13, "database or disk is full"};
            return std::nullopt;
        });
        journal->setProblemListener([&](const std::optional<PlatformError> &problem) {
            std::lock_guard lock(mutex);
            told.push_back(problem ? std::optional(problem->description) : std::nullopt);
            toldMore.notify_all();
        });
        journal->put(entry("post-a", QStringLiteral("typed on a full disk")));
        journal->flush();
        ASSERT_TRUE(journal->lastError().has_value());
        full = false;
        // The next try writes it with nothing more handed over.
        std::unique_lock lock(mutex);
        EXPECT_TRUE(toldMore.wait_for(lock, std::chrono::seconds(30), [&] { return told.size() >= 2; }));
        lock.unlock();
        EXPECT_FALSE(journal->lastError().has_value());
    }
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(told.size(), 2u);
        EXPECT_EQ(told[0], std::optional<std::string>("database or disk is full"));
        EXPECT_EQ(told[1], std::nullopt);
    }
    const auto entries = reopened(dir);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].body, "typed on a full disk");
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
