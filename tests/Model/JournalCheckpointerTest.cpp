/*
 * Tests that a JournalCheckpointer copies a SQLite write-ahead log into its database file once it
 * is told the log holds enough pages. WalFile sets up a WAL-mode database that never checkpoints
 * on its own and reports the log's page count after each commit. Each test passes those counts to
 * walHolds, then calls catchUp and checks the file's size.
 */
#include "Model/JournalCheckpointer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <string>

using namespace scrivo;

namespace {

// A file in WAL mode whose own connection never copies its WAL into it.
struct WalFile {
    QTemporaryDir folder;
    QString path = QDir(folder.path()).filePath(QStringLiteral("journal.sqlite"));
    sqlite3 *db = nullptr;

    WalFile()
    {
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        // Pages of 1024 bytes make a blob of N KiB fill roughly N log pages. Turning off the
        // auto-checkpoint means only the checkpointer under test can move pages into the file.
        sqlite3_exec(db,
                     "PRAGMA page_size = 1024; PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                     "CREATE TABLE t (body BLOB)",
                     nullptr, nullptr, nullptr);
    }
    ~WalFile() { sqlite3_close(db); }

    // Commits a row of `bytes`; gives the pages the WAL holds then.
    int write(int bytes)
    {
        int pages = 0;
        // The hook runs after each commit and stores the log's page count in this call's local
        // variable. It is set again on every call because the previous hook points at an earlier
        // call's stack.
        sqlite3_wal_hook(
            db, [](void *out, sqlite3 *, const char *, int n) { return *static_cast<int *>(out) = n, SQLITE_OK; },
            &pages);
        const std::string sql = "INSERT INTO t VALUES (zeroblob(" + std::to_string(bytes) + "))";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        return pages;
    }
    qint64 fileBytes() const { return QFileInfo(path).size(); }
};

} // namespace

TEST(JournalCheckpointer, CopiesTheWalIntoTheFileOnceItPassesItsPages)
{
    WalFile file;
    const qint64 before = file.fileBytes();
    JournalCheckpointer checkpointer(file.path, 256);
    // 400 KiB in 1024-byte pages is about 400 pages, which is past the threshold of 256 given
    // above.
    const int pages = file.write(400 * 1024);
    ASSERT_GE(pages, 256);
    // The writer's commit left it all in the WAL.
    EXPECT_LT(file.fileBytes(), 400 * 1024);
    checkpointer.walHolds(pages);
    checkpointer.catchUp();
    EXPECT_GT(file.fileBytes(), before + 400 * 1024);
}

TEST(JournalCheckpointer, AWriterGoesOnWhileItCopies)
{
    WalFile file;
    // A threshold of one page means every reported commit is past it. The writer keeps committing
    // on its own connection between the checkpointer's calls.
    JournalCheckpointer checkpointer(file.path, 1);
    for (int i = 0; i < 20; ++i)
        checkpointer.walHolds(file.write(64 * 1024));
    checkpointer.catchUp();
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(file.db, "SELECT count(*) FROM t", -1, &count, nullptr);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 20);
    sqlite3_finalize(count);
    EXPECT_GT(file.fileBytes(), 20 * 64 * 1024);
}
