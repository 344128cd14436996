#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace scrivo {

// Copies the journal's WAL into its file on a thread of its own, through a
// connection of its own, so that the journal's writes never wait for it.
// Left to the writing connection, the copy runs right after the commit that
// passes the threshold: after the full copy of a long post, as long again as
// the commit (a 10 MB post on a busy machine: about a second), during which
// the keys typed meanwhile are in no file. A passive checkpoint takes no
// lock a writer waits for: the writer appends to the WAL meanwhile, and
// starts it over once it has been copied whole.
class JournalCheckpointer {
public:
    // The file at `path`, whose WAL is copied once it holds `pages` pages.
    JournalCheckpointer(QString path, int pages);
    // Stops after the copy under way, if any.
    ~JournalCheckpointer();
    JournalCheckpointer(const JournalCheckpointer &) = delete;
    JournalCheckpointer &operator=(const JournalCheckpointer &) = delete;

    // A commit left `pages` pages in the WAL. Any thread; costs a lock.
    void walHolds(int pages);
    // Blocks until the WAL as it is now has been copied as far as it can be.
    void catchUp();

private:
    void run();

    QString path_;
    int pages_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable caughtUp_;
    std::uint64_t asked_ = 0;
    std::uint64_t done_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace scrivo
