#include "Model/JournalCheckpointer.h"

#include "Reactive/ThreadName.h"

#include <QFile>

#include <sqlite3.h>

#include <utility>

namespace scrivo {

JournalCheckpointer::JournalCheckpointer(QString path, int pages) : path_(std::move(path)), pages_(pages)
{
    thread_ = std::thread([this] { run(); });
    rx::nameThread(thread_, "journal-copy");
}

JournalCheckpointer::~JournalCheckpointer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void JournalCheckpointer::walHolds(int pages)
{
    if (pages < pages_)
        return;
    {
        std::lock_guard lock(mutex_);
        ++asked_;
    }
    wake_.notify_all();
}

void JournalCheckpointer::catchUp()
{
    std::unique_lock lock(mutex_);
    const std::uint64_t wanted = ++asked_;
    wake_.notify_all();
    caughtUp_.wait(lock, [&] { return done_ >= wanted || stopping_; });
}

void JournalCheckpointer::run()
{
    sqlite3 *db = nullptr;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || asked_ > done_; });
        if (stopping_)
            break;
        const std::uint64_t covered = asked_;
        lock.unlock();
        if (!db) {
            // Opened at the first copy: by then the file is the journal's,
            // made and checked by its writer.
            if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &db,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX, nullptr)
                != SQLITE_OK) {
                sqlite3_close(db);
                db = nullptr;
            } else {
                sqlite3_busy_timeout(db, 5000);
                // A connection learns the file is in WAL mode at its first
                // read; until then a checkpoint does nothing.
                sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
            }
        }
        // A copy that fails (the file busy, the disk full) is tried again at
        // the next commit; the WAL meanwhile keeps what was written.
        if (db)
            sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
        done_ = covered;
        caughtUp_.notify_all();
    }
    lock.unlock();
    caughtUp_.notify_all();
    sqlite3_close(db);
}

} // namespace scrivo
