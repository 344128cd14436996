#include "Model/DraftJournal.h"

#include "support/ThreadNames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <condition_variable>
#include <map>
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

// Runs `sql` on the journal's file, as an earlier version of the program
// would have written it; SQLITE_OK when it ran.
int runOnFile(const QTemporaryDir &dir, const std::string &sql)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(dir.filePath(QString::fromLatin1(DraftJournal::fileName)));
    int result = sqlite3_open(path.constData(), &db);
    if (result == SQLITE_OK)
        result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return result;
}

// The table of the form that held the whole text per row, without and with
// what was sent.
constexpr const char *wholeTextTable =
    "CREATE TABLE UnsentText (key TEXT PRIMARY KEY, domain TEXT NOT NULL, authorID INTEGER NOT NULL, postID INTEGER "
    "NOT NULL, title TEXT NOT NULL, subtitle TEXT NOT NULL, body TEXT NOT NULL, baseUpdatedAt TEXT NOT NULL";
constexpr const char *sentColumns =
    ", sentDigests TEXT NOT NULL DEFAULT '', createSentAt TEXT NOT NULL DEFAULT ''";

// A number the journal's file gives for `sql`, read beside the journal.
long long fileScalar(const QTemporaryDir &dir, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(dir.filePath(QString::fromLatin1(DraftJournal::fileName))).constData(), &db,
                    SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    long long value = -1;
    if (statement && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// The text the file at `path` gives for `sql`, read without writing to it.
QByteArray textIn(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    QByteArray value("<none>");
    if (statement && sqlite3_step(statement) == SQLITE_ROW)
        value = QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, 0)),
                           sqlite3_column_bytes(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

QString bodyRead(DraftJournal &journal, const std::string &key)
{
    auto read = journal.read();
    if (!std::holds_alternative<std::vector<JournalEntry>>(read))
        return QStringLiteral("<unreadable>");
    for (const auto &entry : std::get<std::vector<JournalEntry>>(read))
        if (entry.key == key)
            return entry.body;
    return QStringLiteral("<none>");
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

// Its thread is told from the main thread by its name, from the moment the
// journal is open.
TEST(DraftJournal, ItsThreadIsNamedJournal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto opened = DraftJournal::open(dir.path());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<DraftJournal>>(opened));
    const auto names = scrivo::testing::threadNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "journal"), 1);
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

// A program killed while its text is only in the WAL, and the file then
// damaged: the three files are set aside as they were, so every byte typed is
// still there to be read by hand; nothing checkpointed or deleted the WAL.
TEST(DraftJournal, ADamagedFileIsSetAsideWithItsWalAndIndexByteForByte)
{
    // A long text grows the file, so that the WAL holds its first page too:
    // the open gets past it and fails further on, with the WAL open.
    enum class Index { kept, missing };
    for (auto [index, length] : {std::pair(Index::kept, 0), std::pair(Index::kept, 3000),
                                 std::pair(Index::missing, 3000)}) {
        SCOPED_TRACE(index == Index::kept ? "with its index" : "without its index");
        SCOPED_TRACE(length);
        QTemporaryDir dir;
        QTemporaryDir killed;
        ASSERT_TRUE(dir.isValid() && killed.isValid());
        const QString said = QStringLiteral("Typed while every save failed, only in the WAL: “é😀”");
        const QString typed = said + QString(length, QLatin1Char('y'));
        const QString live = QDir(dir.path()).filePath(QString::fromLatin1(DraftJournal::fileName));
        const QString path = QDir(killed.path()).filePath(QString::fromLatin1(DraftJournal::fileName));
        {
            // A file that has been written a while: its pages are in it.
            auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
            journal->put(entry("post-older", QString(10 * 1024, QLatin1Char('x'))));
        }
        {
            auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
            journal->put(entry("post-a", typed));
            journal->flush();
            // The files as a kill would leave them, taken while it runs.
            for (const char *suffix : {"", "-wal", "-shm"})
                ASSERT_TRUE(QFile::copy(live + QLatin1String(suffix), path + QLatin1String(suffix)));
        }
        const QByteArray saidBytes = said.toUtf8();
        ASSERT_FALSE(bytesOf(path).contains(saidBytes));
        ASSERT_TRUE(bytesOf(path + QStringLiteral("-wal")).contains(saidBytes));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(1000));
        }
        if (index == Index::missing) {
            ASSERT_TRUE(QFile::remove(path + QStringLiteral("-shm")));
        }
        std::map<QString, QByteArray> before;
        for (const char *suffix : {"", "-wal", "-shm"})
            if (QFileInfo::exists(path + QLatin1String(suffix)))
                before[QLatin1String(suffix)] = bytesOf(path + QLatin1String(suffix));

        auto opened = DraftJournal::open(killed.path());
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<DraftJournal>>(opened))
            << std::get<PlatformError>(opened).description;
        auto journal = std::get<std::shared_ptr<DraftJournal>>(opened);
        ASSERT_TRUE(journal->setAside().has_value());
        const QString aside = journal->setAside()->path;
        for (const auto &[suffix, bytes] : before) {
            SCOPED_TRACE(suffix.toStdString());
            EXPECT_EQ(bytesOf(aside + suffix), bytes);
        }
        EXPECT_TRUE(bytesOf(aside + QStringLiteral("-wal")).contains(saidBytes));
        EXPECT_TRUE(journal->entriesAtOpen().empty());
    }
}

// Entries are read one by one: one whose rows do not give a text is moved,
// alone, to a file of its own, where it can still be read by hand, and is
// not sent; the others are read as usual, and the next start finds nothing
// more to set aside.
TEST(DraftJournal, AnEntryWhoseRowsDoNotFitItsTextIsSetAsideAlone)
{
    const char *const bad = "(SELECT id FROM Draft WHERE key = 'post-bad')";
    const struct {
        const char *damage;
        std::string sql;
        bool badIsSetAside;
        const char *keptInAside; // asks the file set aside for
        const char *kept;        // this
    } cases[] = {
        {"an offset past the text's end", std::string("UPDATE DraftEdit SET at = 100000 WHERE draft = ") + bad, true,
         "SELECT body FROM DraftCopy", "Bad é text"},
        {"a negative offset", std::string("UPDATE DraftEdit SET at = -1 WHERE draft = ") + bad, true,
         "SELECT body FROM DraftCopy", "Bad é text"},
        {"a negative length", std::string("UPDATE DraftEdit SET removed = -3 WHERE draft = ") + bad, true,
         "SELECT body FROM DraftCopy", "Bad é text"},
        {"more removed than the text holds", std::string("UPDATE DraftEdit SET removed = 500 WHERE draft = ") + bad,
         true, "SELECT body FROM DraftCopy", "Bad é text"},
        {"an offset inside a character", std::string("UPDATE DraftEdit SET at = 5 WHERE draft = ") + bad, true,
         "SELECT body FROM DraftCopy", "Bad é text"},
        {"an end inside a character", std::string("UPDATE DraftEdit SET at = 3, removed = 2 WHERE draft = ") + bad,
         true, "SELECT body FROM DraftCopy", "Bad é text"},
        {"inserted bytes that are not UTF-8", std::string("UPDATE DraftEdit SET inserted = X'C3' WHERE draft = ") + bad,
         true, "SELECT body FROM DraftCopy", "Bad é text"},
        {"a copy that is not UTF-8", std::string("UPDATE DraftCopy SET body = X'42E92074' WHERE draft = ") + bad, true,
         "SELECT key FROM Draft", "post-bad"},
        {"no copy", std::string("DELETE FROM DraftCopy WHERE draft = ") + bad, true, "SELECT key FROM Draft", "post-bad"},
        {"an edit of no entry",
         "INSERT INTO DraftEdit (draft, at, removed, inserted) VALUES (9999, 0, 0, 'words of no entry')", false,
         "SELECT inserted FROM DraftEdit", "words of no entry"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.damage);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        {
            auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
            journal->put(entry("post-good", QStringLiteral("Good text ✓")));
            journal->put(entry("post-bad", QStringLiteral("Bad é text")));
            journal->flush();
            journal->put(entry("post-good", QStringLiteral("Good text ✓ and more")));
            journal->put(entry("post-bad", QStringLiteral("Bad é text and more")));
        }
        ASSERT_EQ(fileScalar(dir, "SELECT count(*) FROM DraftEdit"), 2);
        ASSERT_EQ(runOnFile(dir, c.sql), SQLITE_OK);

        auto opened = DraftJournal::open(dir.path());
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<DraftJournal>>(opened));
        auto journal = std::move(std::get<std::shared_ptr<DraftJournal>>(opened));
        EXPECT_FALSE(journal->setAside().has_value()) << "the file itself is kept";
        std::map<std::string, QString> read;
        for (const auto &e : journal->entriesAtOpen())
            read[e.key] = e.body;
        std::map<std::string, QString> expected{{"post-good", QStringLiteral("Good text ✓ and more")}};
        if (!c.badIsSetAside)
            expected["post-bad"] = QStringLiteral("Bad é text and more");
        EXPECT_EQ(read, expected);
        EXPECT_EQ(bodyRead(*journal, "post-bad"),
                  c.badIsSetAside ? QStringLiteral("<none>") : QStringLiteral("Bad é text and more"));

        ASSERT_EQ(journal->entriesSetAside().size(), 1u);
        const QString aside = journal->entriesSetAside().front().path;
        EXPECT_TRUE(QFileInfo(aside).fileName().startsWith(QStringLiteral("Journal.sqlite.unreadable-")))
            << aside.toStdString();
        EXPECT_FALSE(journal->entriesSetAside().front().reason.description.empty());
        EXPECT_EQ(modeOf(aside), 0600u);
        EXPECT_EQ(textIn(aside, c.keptInAside), QByteArray(c.kept));
        EXPECT_EQ(textIn(aside, "SELECT group_concat(key) FROM Draft"), c.badIsSetAside ? "post-bad" : "");
        // Gone from the journal, and typing goes on in it.
        EXPECT_EQ(fileScalar(dir, "SELECT count(*) FROM Draft WHERE key = 'post-bad'"), c.badIsSetAside ? 0 : 1);
        EXPECT_EQ(fileScalar(dir, "SELECT count(*) FROM DraftEdit WHERE draft NOT IN (SELECT id FROM Draft)"), 0);
        journal->put(entry("post-good", QStringLiteral("Good text ✓ and more!")));
        journal.reset();

        auto again = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
        EXPECT_TRUE(again->entriesSetAside().empty());
        read.clear();
        for (const auto &e : again->entriesAtOpen())
            read[e.key] = e.body;
        expected["post-good"] = QStringLiteral("Good text ✓ and more!");
        EXPECT_EQ(read, expected);
    }
}

// Each entry that cannot be read is a file of its own.
TEST(DraftJournal, TwoEntriesThatCannotBeReadAreSetAsideEachAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
        for (const char *key : {"post-a", "post-b", "post-c"})
            journal->put(entry(key, QString::fromLatin1(key)));
    }
    ASSERT_EQ(runOnFile(dir, "UPDATE DraftCopy SET body = X'FF' WHERE draft IN "
                             "(SELECT id FROM Draft WHERE key IN ('post-a', 'post-c'))"),
              SQLITE_OK);
    auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
    ASSERT_EQ(journal->entriesAtOpen().size(), 1u);
    EXPECT_EQ(journal->entriesAtOpen().front().key, "post-b");
    ASSERT_EQ(journal->entriesSetAside().size(), 2u);
    const QString first = journal->entriesSetAside()[0].path;
    const QString second = journal->entriesSetAside()[1].path;
    EXPECT_NE(first, second);
    EXPECT_EQ(textIn(first, "SELECT group_concat(key) FROM Draft"), "post-a");
    EXPECT_EQ(textIn(second, "SELECT group_concat(key) FROM Draft"), "post-c");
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
        ASSERT_EQ(runOnFile(dir,
                            std::string(wholeTextTable) + ");" +
                                "INSERT INTO UnsentText VALUES ('post-old', 'tinyletter', 42, 7, 'Old', 'Sub', "
                                "'Left by the earlier form', '2024-05-01T09:00:00.000Z');"),
                  SQLITE_OK);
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

// Each write keeps only what changed; the text read back is the typed one
// whatever the edit's shape, place or characters, and after a new start.
TEST(DraftJournal, EditsOfEveryShapeReadBackAsTheTypedTextAlsoAfterReopening)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString grin = QString::fromUtf8("😀");
    struct Edit {
        const char *what;
        qsizetype at;      // from the start, or from the end when `fromEnd`
        qsizetype removed; // -1: all that follows
        QString inserted;
        bool fromEnd = false;
    };
    const std::vector<Edit> edits = {
        {"insert at the start", 0, 0, QStringLiteral("# ")},
        {"insert in the middle", 20, 0, QStringLiteral("and more ")},
        {"insert at the end", 0, 0, QStringLiteral("\r\nA new line\r\n"), true},
        {"delete at the start", 0, 2, {}},
        {"delete in the middle", 10, 7, {}},
        {"delete at the end", 3, 3, {}, true},
        {"replace at the start", 0, 4, QStringLiteral("Once")},
        {"replace in the middle", 15, 5, QString::fromUtf8("été ") + grin},
        {"replace at the end", 2, 2, QStringLiteral("!\r\n"), true},
        {"a character beyond the first plane", 30, 0, grin + grin},
        {"one of two like characters", 30, 2, {}},
        {"another beside a like one", 30, 0, QString::fromUtf8("𝄞")},
        {"after a character of two bytes", 16, 0, QString::fromUtf8("ü")},
        {"a line end split", 2, 1, QStringLiteral("\n\r"), true},
        {"everything", 0, -1, {}},
        {"into nothing", 0, 0, QString::fromUtf8("Fresh ✓ ") + grin},
        {"for one that shares its first half", 2, 2, QString::fromUtf8("😁"), true},
        {"before one that shares its first half", 2, 0, grin, true},
    };
    QString text = QString::fromUtf8("The first draft of a post, ✓ with é and ") + grin + QStringLiteral(" in it.\r\n");
    {
        auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
        journal->put(entry("post-a", text));
        journal->flush();
        for (const auto &edit : edits) {
            SCOPED_TRACE(edit.what);
            const qsizetype place = edit.fromEnd ? text.size() - edit.at : edit.at;
            const qsizetype removed = edit.removed < 0 ? text.size() - place : edit.removed;
            text.replace(place, removed, edit.inserted);
            journal->put(entry("post-a", text));
            journal->flush();
            EXPECT_EQ(bodyRead(*journal, "post-a"), text);
        }
        // Kept as a log, not as copies.
        EXPECT_GT(fileScalar(dir, "SELECT count(*) FROM DraftEdit"), 0);
    }
    auto entries = reopened(dir);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].body, text);

    // Many edits of random shape over text of one-, two-, three- and
    // four-byte characters, with a new start in the middle.
    std::mt19937 random(37);
    const QString pieces[] = {QStringLiteral("a"), QStringLiteral("\r\n"), QString::fromUtf8("é"),
                              QString::fromUtf8("✓"), grin, QStringLiteral("word ")};
    auto some = [&](int most) {
        QString made;
        for (int n = int(random() % unsigned(most + 1)); n > 0; --n)
            made += pieces[random() % std::size(pieces)];
        return made;
    };
    // Positions between characters, as an editor has them.
    auto boundary = [&](qsizetype at) {
        at = std::min(at, text.size());
        if (at > 0 && at < text.size() && text[at].isLowSurrogate())
            --at;
        return at;
    };
    for (int run = 0; run < 2; ++run) {
        auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
        ASSERT_EQ(journal->entriesAtOpen().size(), 1u);
        EXPECT_EQ(journal->entriesAtOpen()[0].body, text);
        for (int i = 0; i < 150; ++i) {
            const qsizetype at = boundary(qsizetype(random() % unsigned(text.size() + 1)));
            const qsizetype end = boundary(at + qsizetype(random() % 6));
            text.replace(at, end - at, some(3));
            journal->put(entry("post-a", text));
            if (i % 3 == 0)
                journal->flush();
        }
        journal->flush();
        EXPECT_EQ(bodyRead(*journal, "post-a"), text);
    }
    entries = reopened(dir);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].body, text);
}

// Once the copy and its log pass about twice the text, a fresh copy is
// written and the log dropped: the file does not grow with the typing.
TEST(DraftJournal, ARewriteKeepsTheTextExactAndTheLogBounded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral("line %1 ✓\n").arg(i, 4);
    {
        auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
        journal->put(entry("post-a", text));
        journal->flush();
        for (int i = 0; i < 200; ++i) {
            const qsizetype at = (i * 997) % (text.size() - 4000);
            text.replace(at, 3000, QString(3000, QLatin1Char("abc"[i % 3])));
            journal->put(entry("post-a", text));
            journal->flush();
        }
        const qsizetype textBytes = text.toUtf8().size();
        const long long copyBytes = fileScalar(dir, "SELECT sum(length(CAST(body AS BLOB))) FROM DraftCopy");
        const long long logBytes = fileScalar(dir, "SELECT coalesce(sum(length(CAST(inserted AS BLOB))), 0) FROM DraftEdit");
        EXPECT_LE(copyBytes + logBytes, 2 * textBytes + 16 * 1024);
        EXPECT_LT(fileScalar(dir, "SELECT count(*) FROM DraftEdit"), 200);
        EXPECT_EQ(bodyRead(*journal, "post-a"), text);
    }
    const auto entries = reopened(dir);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].body, text);
}

// A write that fails after its rows were written is rolled back: the next
// one is written against what the file holds, not against what was lost.
TEST(DraftJournal, AfterAWriteFailedMidwayTheNextOneLeavesTheTypedText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::atomic<bool> failing = false;
    {
        auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
        journal->setWriteFaultForTesting([&]() -> std::optional<PlatformError> {
            if (failing)
                return PlatformError{"sqlite", 10, "disk I/O error"};
            return std::nullopt;
        });
        journal->put(entry("post-a", QStringLiteral("one two")));
        journal->flush();
        failing = true;
        journal->put(entry("post-a", QStringLiteral("one and two")));
        journal->flush();
        ASSERT_TRUE(journal->lastError().has_value());
        failing = false;
        journal->put(entry("post-a", QStringLiteral("one and two!")));
        journal->flush();
        EXPECT_FALSE(journal->lastError().has_value());
        EXPECT_EQ(bodyRead(*journal, "post-a"), QStringLiteral("one and two!"));
        journal->put(entry("post-a", QStringLiteral("one, and two!")));
    }
    const auto entries = reopened(dir);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].body, QStringLiteral("one, and two!"));
}

// The editor hands over its changes, not its text: they give the same text
// as whole ones would, as edit rows, and a write that fails loses none of
// them (the next write is a full copy of the text they made).
TEST(DraftJournal, ChangesHandedOverMakeTheTextAcrossAFailedWriteAndAReopen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::atomic<bool> failing = false;
    {
        auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
        journal->setWriteFaultForTesting([&]() -> std::optional<PlatformError> {
            if (failing)
                return PlatformError{"sqlite", 10, "disk I/O error"};
            return std::nullopt;
        });
        journal->put(entry("post-a", QStringLiteral("one two")));
        journal->change("post-a", {3, 0, QStringLiteral(" and")});
        journal->update(entry("post-a", QString()));
        journal->flush();
        EXPECT_EQ(bodyRead(*journal, "post-a"), QStringLiteral("one and two"));
        failing = true;
        journal->change("post-a", {0, 3, QString::fromUtf16(u"üne")});
        journal->update(entry("post-a", QString()));
        journal->flush();
        ASSERT_TRUE(journal->lastError().has_value());
        failing = false;
        journal->change("post-a", {11, 0, QString::fromUtf16(u"😀")});
        journal->update(entry("post-a", QString()));
        journal->flush();
        EXPECT_FALSE(journal->lastError().has_value());
        EXPECT_EQ(bodyRead(*journal, "post-a"), QString::fromUtf16(u"üne and two😀"));
        // Changes while the text is settled keep its kept copy up with it.
        journal->settle("post-a");
        journal->change("post-a", {0, 0, QStringLiteral("> ")});
        journal->update(entry("post-a", QString()));
    }
    const auto entries = reopened(dir);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].body, QString::fromUtf16(u"> üne and two😀"));
}

// What the service confirmed is never read back, not even at the next start,
// but its copy stays while its editor is open: typing again costs an edit.
// It goes when released; unsent text stays when released.
// Recovery hands an earlier run's entry back as it found it: that costs no
// write, and the next change is an edit of the rows the file already has.
TEST(DraftJournal, AnEntryAnEarlierRunLeftIsWrittenOnFromItsRows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = QStringLiteral("Words left ✓ by an earlier run ");
    {
        auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
        journal->put(entry("post-left", base));
        journal->flush();
        journal->put(entry("post-left", base + QStringLiteral("a")));
    }
    ASSERT_EQ(fileScalar(dir, "SELECT count(*) FROM DraftEdit"), 1);

    auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
    ASSERT_EQ(journal->entriesAtOpen().size(), 1u);
    const JournalEntry left = journal->entriesAtOpen().front();
    journal->put(left);
    journal->flush();
    EXPECT_EQ(fileScalar(dir, "SELECT count(*) FROM DraftEdit"), 1) << "written again whole";
    JournalEntry typedOn = left;
    typedOn.body += QStringLiteral("b");
    journal->put(typedOn);
    journal->flush();
    EXPECT_EQ(fileScalar(dir, "SELECT count(*) FROM DraftEdit"), 2);
    journal.reset();
    const auto entries = reopened(dir);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].body, base + QStringLiteral("ab"));
}

TEST(DraftJournal, ASettledEntryIsNeverReadAndItsCopyGoesWhenReleased)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString long_(8000, QLatin1Char('x'));
    {
        auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
        journal->put(entry("post-a", long_ + QStringLiteral("a")));
        journal->put(entry("post-b", QStringLiteral("unsent, released")));
        journal->put(entry("post-c", QStringLiteral("confirmed, kept open")));
        journal->flush();
        journal->settle("post-a");
        journal->settle("post-c");
        journal->release("post-b");
        journal->flush();
        EXPECT_EQ(bodyRead(*journal, "post-a"), QStringLiteral("<none>"));
        EXPECT_EQ(bodyRead(*journal, "post-b"), QStringLiteral("unsent, released"));

        journal->put(entry("post-a", long_ + QStringLiteral("ab")));
        journal->flush();
        EXPECT_EQ(bodyRead(*journal, "post-a"), long_ + QStringLiteral("ab"));
        EXPECT_EQ(fileScalar(dir, "SELECT count(*) FROM DraftEdit"), 1);
        journal->settle("post-a");
        journal->flush();
        EXPECT_EQ(fileScalar(dir, "SELECT count(*) FROM Draft"), 3);
        journal->release("post-a");
        journal->flush();
        EXPECT_EQ(fileScalar(dir, "SELECT count(*) FROM Draft"), 2);
        EXPECT_EQ(fileScalar(dir, "SELECT count(*) FROM DraftEdit"), 0);

        // Typed just before its editor went: written all the same.
        journal->put(entry("post-d", QStringLiteral("typed as it closed")));
        journal->release("post-d");
    }
    const auto entries = reopened(dir);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].body, QStringLiteral("unsent, released"));
    EXPECT_EQ(entries[1].body, QStringLiteral("typed as it closed"));
    EXPECT_EQ(fileScalar(dir, "SELECT count(*) FROM Draft WHERE settled != 0"), 0);
}

// A file of the last form with the whole text per row is carried over at the
// first open and written as edits from then on.
TEST(DraftJournal, AFileWithTheWholeTextPerRowIsCarriedOverAndTypedOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        ASSERT_EQ(runOnFile(dir,
                            "PRAGMA journal_mode = WAL;" + std::string(wholeTextTable) + sentColumns + ");" +
                                "INSERT INTO UnsentText VALUES ('post-b', 'tinyletter', 42, -1, 'New', '', "
                                "'Second ✓', '', '0a1b 2c3d', '2024-05-01T09:00:01.000Z');"
                                "INSERT INTO UnsentText VALUES ('post-a', 'tinyletter', 42, 7, 'Old', 'Sub', "
                                "'First', '2024-05-01T09:00:00.000Z', '', '');"),
                  SQLITE_OK);
    }
    {
        auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
        const auto &entries = journal->entriesAtOpen();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].key, "post-b");
        EXPECT_EQ(entries[0].body, QString::fromUtf8("Second ✓"));
        EXPECT_EQ(entries[0].sentDigests, (std::vector<std::string>{"0a1b", "2c3d"}));
        EXPECT_EQ(entries[0].createSentAt, "2024-05-01T09:00:01.000Z");
        EXPECT_EQ(entries[1].body, QStringLiteral("First"));
        EXPECT_EQ(fileScalar(dir, "SELECT count(*) FROM sqlite_master WHERE name = 'UnsentText'"), 0);
        JournalEntry typed = entries[1];
        typed.body = QStringLiteral("First, typed on");
        journal->put(typed);
    }
    const auto entries = reopened(dir);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].body, QString::fromUtf8("Second ✓"));
    EXPECT_EQ(entries[1].body, QStringLiteral("First, typed on"));
}

// An earlier version run in between writes its own table beside the new
// ones: its text of a post is the later one.
TEST(DraftJournal, TextAnEarlierVersionWroteInBetweenIsTheOneKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(dir.path()));
        journal->put(entry("post-a", QStringLiteral("typed with this version")));
        journal->put(entry("post-b", QStringLiteral("left alone")));
    }
    {
        ASSERT_EQ(runOnFile(dir,
                            std::string(wholeTextTable) + sentColumns + ");" +
                                "INSERT INTO UnsentText VALUES ('post-a', 'tinyletter', 42, 7, 'Title', 'Sub', "
                                "'typed with the earlier version', '2024-05-01T09:00:00.000Z', '', '');"),
                  SQLITE_OK);
    }
    const auto entries = reopened(dir);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].body, QStringLiteral("left alone"));
    EXPECT_EQ(entries[1].body, QStringLiteral("typed with the earlier version"));
}
