#pragma once

#include "Model/DraftJournal.h"
#include "Model/JournalCheckpointer.h"
#include "Model/JournalEdit.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace scrivo {

// An entry as the journal's file holds it, settled or not, with its text
// rebuilt from its copy and edits.
struct JournalRow {
    std::int64_t id = -1;
    JournalEntry entry{}; // its body is read as `body`
    QByteArray body;      // UTF-8, as the file gives it
    bool settled = false;
    // What the copy and the log of it take.
    qsizetype copyBytes = 0;
    qsizetype logBytes = 0;
    qsizetype edits = 0;
    // Why its rows do not give a text (an edit that does not fit it, say);
    // empty when they do.
    std::string unfit;
};

// The journal's SQLite file: opening it (a damaged one moved aside), its
// tables, the carry-over of the forms earlier versions wrote, reading the
// entries back and the row changes a write is made of. The journal's thread
// writes it, and reads come under the journal's lock; only the copying of
// its WAL into it runs on a thread of its own (JournalCheckpointer).
class JournalFile {
public:
    struct Opened {
        std::unique_ptr<JournalFile> file;
        // The unsent entries' rows as read, for the journal's thread to write
        // the next change of each against (a text handed over again unchanged,
        // as recovery hands it, then costs no write).
        std::vector<JournalRow> rows;
        std::vector<JournalEntry> entries;
        std::optional<DraftJournal::SetAside> setAside;
        // Entries whose rows do not give a text, each moved to a file of its
        // own (or, where none could be made, kept in this one and not read).
        std::vector<DraftJournal::SetAside> entriesSetAside;
    };

    // What an edit's row takes beside its inserted text, about.
    static constexpr qsizetype editRowBytes = 16;

    // Opens (creating when missing) the file at `path`, moving aside one that
    // cannot be opened or read and making a new one.
    static std::variant<Opened, PlatformError> open(const QString &path);
    // The unsent entries of the file at `path`, read without writing to it.
    static std::variant<std::vector<JournalEntry>, PlatformError> peek(const QString &path);

    ~JournalFile();
    JournalFile(const JournalFile &) = delete;
    JournalFile &operator=(const JournalFile &) = delete;

    // The unsent entries as the file holds them now.
    std::variant<std::vector<JournalEntry>, PlatformError> unsent() const;

    // A write: one transaction, begun, changed row by row, then committed or
    // rolled back.
    std::optional<PlatformError> begin();
    std::optional<PlatformError> commit();
    void rollback();

    // The entry of `key` in the file, if it has one.
    std::optional<std::int64_t> idOf(const std::string &key);
    // Whether entry `id` is settled.
    bool isSettled(std::int64_t id);
    // Adds an entry with its text as a full copy; gives its id.
    std::variant<std::int64_t, PlatformError> insert(const JournalEntry &fields, const QByteArray &body);
    // The entry's fields (not its text) become `fields`, unsettled.
    std::optional<PlatformError> writeFields(std::int64_t id, const JournalEntry &fields);
    // The entry's text becomes a full copy of `body`, without edits.
    std::optional<PlatformError> writeCopy(std::int64_t id, const QByteArray &body);
    std::optional<PlatformError> appendEdit(std::int64_t id, const JournalEdit &edit);
    std::optional<PlatformError> markSettled(std::int64_t id);
    std::optional<PlatformError> drop(std::int64_t id);

private:
    JournalFile(sqlite3 *db, const QString &path);
    static std::variant<Opened, PlatformError> openAt(const QString &path);
    sqlite3_stmt *statement(const char *sql);
    std::optional<PlatformError> run(const char *sql, std::int64_t id);

    sqlite3 *db_;
    // Copies the WAL into the file beside the writes, not after them.
    std::unique_ptr<JournalCheckpointer> checkpointer_;
    // Prepared once, for the writes that follow.
    std::map<const char *, sqlite3_stmt *> statements_;
};

} // namespace scrivo
