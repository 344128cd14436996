#pragma once

#include "Model/JournalEdit.h"
#include "Model/TextChange.h"
#include "Reactive/Error.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>


namespace scrivo {

class JournalFile;

// Text the author typed that the service has not confirmed yet, for one post.
struct JournalEntry {
    // The post's own key on this computer: a new post has it before the
    // service gives it an id.
    std::string key;
    // The account the text was typed for.
    std::string domain;
    std::int64_t authorID = -1;
    // The post on the service; -1 while it has not been created there.
    std::int64_t postID = -1;
    QString title;
    QString subtitle;
    QString body;  // Markdown
    // The service's draft_updated_at of the version the text was based on
    // (empty for a new post): a later one there means someone else saved it.
    std::string baseUpdatedAt;
    // Digests of what this program sent for the post and may now be there
    // (title, subtitle and document; see SentDigest): the service holding one
    // of them holds this program's own save, not a change made elsewhere.
    std::vector<std::string> sentDigests{};
    // What the creates of the post sent without their answer taken carried,
    // in the editor's own text (when, titles, texts, the posts listed before;
    // empty when none was): before creating it again, the post that a create
    // may have made is looked for.
    std::string createSentAt{};

    bool operator==(const JournalEntry &) const = default;
};

// The journal of unsent text: a small SQLite file of its own beside the
// store, owner-only, written by a thread of its own. Memory is never the only
// copy of typed text for longer than half a second: the gathering pause
// (`gather`) and one write, which takes a few milliseconds (bench/JournalBench),
// after a write already under way.
//
// A file of its own rather than a table of the store's: the store is written
// on the main thread, which would then wait for the journal's lock, and its
// rollback journal (with secure_delete) makes a 1 MB write cost about as much
// as parsing the text (bench/JournalBench); in WAL mode the write costs about
// half of that. One plain file per post, renamed over, is a little faster
// still but needs a format and a clean-up of its own.
//
// Handing an entry over costs the caller a lock and the copies of a few short
// strings (the texts are implicitly shared QStrings); the thread gathers what
// comes within `gather` and writes the latest entry of each post in one
// transaction. The file runs in WAL mode with synchronous = NORMAL: a commit
// is in the kernel's hands when it returns, which a killed program cannot
// undo, and the file is never left damaged; only a power cut may lose the
// last commits (FULL would add an fsync to every write).
//
// A post's text is kept as a full copy and a log of edits against it (one
// row per edit: where, how much went, what came). The editor hands over its
// edits as they are (change()), so a keystroke in a long post costs the
// caller and the thread what the keystroke weighs, and a page of the file; a
// whole text handed over (put()) is compared with the one the thread holds
// to find the edit. When the log and the copy together
// pass twice the text (or the log grows long), the thread writes a fresh
// copy and drops the log, so the file stays within about twice the texts.
// The thread keeps each post's text as handed over (or read at open), its
// own copy, which it edits in place; after a write that failed it trusts
// none of the file's rows and writes full copies again.
//
// An entry the service has confirmed is settled: nothing reads it any more
// (neither read() nor the next open), but its copy is kept while its editor
// is open, so that typing again after a save costs an edit, not a new copy.
// It goes with remove(), release() or the next open.
//
// The journal holds post text: nothing of it is ever logged.
class DraftJournal {
public:
    static constexpr const char *fileName = "Journal.sqlite";

    struct Options {
        // What comes within this of a first change goes in one write; with
        // the write, well within the half second the journal keeps to.
        std::chrono::milliseconds gather = std::chrono::milliseconds(150);
    };

    // Opens (creating when missing) the file in `folder`, which must exist
    // and be private, and reads what an earlier run left. A file that cannot
    // be opened or read (damaged, cut short, a symbolic link, its WAL a
    // symbolic link) is moved aside, with its WAL and shared-memory files as
    // they were (it is judged without writing to any of them), under a name
    // with the time (it is kept: what is in it may still be read by hand; a
    // link is moved, never followed), and a new one is made. The error says
    // why when even that fails.
    static std::variant<std::shared_ptr<DraftJournal>, PlatformError> open(const QString &folder, Options options);
    static std::variant<std::shared_ptr<DraftJournal>, PlatformError> open(const QString &folder)
    {
        return open(folder, Options{});
    }
    // Writes what was handed over, then stops.
    ~DraftJournal();
    DraftJournal(const DraftJournal &) = delete;
    DraftJournal &operator=(const DraftJournal &) = delete;

    // What the file held when it was opened (text an earlier run left).
    const std::vector<JournalEntry> &entriesAtOpen() const { return entriesAtOpen_; }
    // Where the file that could not be opened was moved, and why, when open()
    // had to make a new one.
    struct SetAside {
        QString path;
        PlatformError reason;
    };
    const std::optional<SetAside> &setAside() const { return setAside_; }
    // Entries of the file whose rows do not give a text (an edit that does
    // not fit it: a damaged file), each moved to a file of its own beside it
    // at open (`path`; the journal's own where none could be made) and never
    // sent; the other entries are read as usual.
    const std::vector<SetAside> &entriesSetAside() const { return entriesSetAside_; }

    // Any thread. The latest of put, update, settle and remove for a key
    // wins; the text goes by what put() and change() handed over, in order.
    void put(JournalEntry entry);
    // As put(), with the key's text as handed over so far (the entry's body
    // is not read): the changes since, not a new text.
    void update(JournalEntry entry);
    // The key's text (put() before) changed by `change`.
    void change(const std::string &key, TextChange change);
    // The service holds the key's text: it is no longer unsent.
    void settle(const std::string &key);
    void remove(const std::string &key);
    // Nothing will be handed over for the key any more (its editor is gone):
    // a settled entry goes; unsent text stays for the next start.
    void release(const std::string &key);
    // Blocks until everything handed over so far is written (or failed).
    void flush();
    // The last write that failed, if the latest write failed. A failed write
    // is tried again (after a second) until one succeeds.
    std::optional<PlatformError> lastError() const;
    // Told, on the journal's thread, each time writing starts failing (with
    // the error) and once it works again (with none).
    using ProblemListener = std::function<void(const std::optional<PlatformError> &problem)>;
    void setProblemListener(ProblemListener listener);
    // Makes each write fail with what `fault` gives (a full disk, say) while
    // it gives something: the write's changes are made, then rolled back
    // instead of committed.
    void setWriteFaultForTesting(std::function<std::optional<PlatformError>()> fault);
    // The unsent texts the file holds now (after flush(): what was handed
    // over), never between two writes' halves.
    std::variant<std::vector<JournalEntry>, PlatformError> read() const;

    // The unsent texts of the file in `folder` as it is now, read without
    // writing anything to it (the journal of another program that runs).
    static std::variant<std::vector<JournalEntry>, PlatformError> peek(const QString &folder);

    // The journal of the running program (null when it has none).
    static std::shared_ptr<DraftJournal> process();
    static void setProcess(std::shared_ptr<DraftJournal> journal);

    // A fresh local key for a post.
    static std::string newKey();

private:
    DraftJournal(std::unique_ptr<JournalFile> file, Options options);
    // What is waiting to be written for a key.
    struct Pending {
        enum class Kind { none, put, settle, remove } kind = Kind::none;
        std::optional<JournalEntry> entry;  // without its body
        // The text: a whole one, then changes of it (or, with none, of the
        // text the thread holds).
        std::optional<QString> whole;
        std::vector<TextChange> changes;
        bool release = false;
    };
    // A key's text as handed over, on the journal's thread.
    struct Text {
        GapText body;
        qsizetype bytes = 0;  // its length in UTF-8
        // A place in the text and its offset in UTF-8: the last edit's end,
        // near which the next one usually is.
        JournalEdit::Anchor anchor;
    };
    // A key's rows in the file as the journal's thread last wrote them.
    struct Written {
        std::int64_t id = -1;
        JournalEntry fields;  // without its body
        qsizetype copyBytes = 0;
        qsizetype logBytes = 0;  // about what the log's rows take
        qsizetype edits = 0;
        bool settled = false;

        // The text is now a full copy of `bytes` in the file.
        void copied(qsizetype bytes);
    };
    // What a batch did to a key's text, for its rows: the edits, or a
    // text taken whole that the rows cannot follow by an edit.
    struct TextMoves {
        std::vector<JournalEdit> edits;
        bool rewrite = false;
    };
    static void mergeInto(Pending &earlier, Pending later);
    void hand(const std::string &key, Pending pending);
    void run();
    std::optional<PlatformError> write(const std::map<std::string, Pending> &batch,
                                       const std::function<std::optional<PlatformError>()> &fault);
    // Takes a key's handed-over text into texts_, whatever the file.
    TextMoves takeText(const std::string &key, const Pending &pending);
    // One key's part of a write: what the file holds of it afterwards.
    std::variant<std::optional<Written>, PlatformError> writeKey(const std::string &key, const Pending &pending,
                                                                const TextMoves &moves);
    // The entry's fields and text, as a new entry (over rows an earlier run
    // left, `unknownId`, when there are some) or a change of the one known.
    std::optional<PlatformError> writeText(std::optional<Written> &now, std::int64_t &unknownId,
                                           const JournalEntry &fields, const Text &text, const TextMoves &moves);
    // The text's edits since it was last written, or a fresh copy once the
    // log has grown past the text.
    std::optional<PlatformError> writeEdits(Written &now, const Text &text, const TextMoves &moves);

    std::unique_ptr<JournalFile> file_;
    Options options_;
    std::vector<JournalEntry> entriesAtOpen_;

    mutable std::mutex mutex_;
    // Held while the file is written or read: a text is read from several
    // rows, which a write changes one at a time.
    mutable std::mutex fileMutex_;
    std::condition_variable wake_;
    std::condition_variable writtenAll_;
    std::map<std::string, Pending> pending_;
    std::uint64_t handedOver_ = 0;
    std::uint64_t done_ = 0;
    bool flushing_ = false;
    bool stopping_ = false;
    std::optional<PlatformError> lastError_;
    ProblemListener problemListener_;
    std::function<std::optional<PlatformError>()> writeFault_;
    std::optional<SetAside> setAside_;
    std::vector<SetAside> entriesSetAside_;
    // The journal's thread only.
    std::map<std::string, Written> written_;
    std::map<std::string, Text> texts_;
    std::thread thread_;
};

} // namespace scrivo
