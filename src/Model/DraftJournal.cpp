#include "Model/DraftJournal.h"

#include "Model/JournalEdit.h"
#include "Model/JournalFile.h"
#include "Reactive/ThreadName.h"

#include <QDir>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace scrivo {

namespace {

// A full copy is written instead of an edit once the copy and the log would
// pass twice the text and this much, or the log this many edits (each costs
// a row to read at the next start).
constexpr qsizetype copySlackBytes = 16 * 1024;
constexpr qsizetype editsBeforeCopy = 100000;

std::mutex processMutex;
std::shared_ptr<DraftJournal> processJournal;

} // namespace

std::variant<std::shared_ptr<DraftJournal>, PlatformError> DraftJournal::open(const QString &folder, Options options)
{
    auto opened = JournalFile::open(QDir(folder).filePath(QString::fromLatin1(fileName)));
    if (auto *error = std::get_if<PlatformError>(&opened))
        return *error;
    auto &[file, rows, entries, setAside, entriesSetAside] = std::get<JournalFile::Opened>(opened);
    std::shared_ptr<DraftJournal> journal(new DraftJournal(std::move(file), options));
    journal->entriesAtOpen_ = std::move(entries);
    // What the file holds, as its thread would know it after writing it.
    for (auto &row : rows) {
        Written known;
        known.id = row.id;
        Text text;
        text.body = GapText(std::exchange(row.entry.body, {}));
        text.bytes = row.body.size();
        known.fields = std::move(row.entry);
        known.copyBytes = row.copyBytes;
        known.logBytes = row.logBytes;
        known.edits = row.edits;
        const std::string key = known.fields.key;
        journal->written_.emplace(key, std::move(known));
        journal->texts_.emplace(key, std::move(text));
    }
    journal->setAside_ = std::move(setAside);
    journal->entriesSetAside_ = std::move(entriesSetAside);
    journal->thread_ = std::thread([raw = journal.get()] { raw->run(); });
    // Not a second "scrivo" beside the main thread.
    rx::nameThread(journal->thread_, "journal");
    return journal;
}

DraftJournal::DraftJournal(std::unique_ptr<JournalFile> file, Options options)
    : file_(std::move(file)), options_(options)
{
}

DraftJournal::~DraftJournal()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

// The later call wins, except that a release stays with what it follows and
// the text's changes add up.
void DraftJournal::mergeInto(Pending &earlier, Pending later)
{
    const bool release = earlier.release || later.release;
    if (later.kind == Pending::Kind::remove) {
        earlier = std::move(later);
        earlier.release = release;
        return;
    }
    if (later.whole) {
        earlier.whole = std::move(later.whole);
        earlier.changes = std::move(later.changes);
    } else {
        earlier.changes.insert(earlier.changes.end(), std::make_move_iterator(later.changes.begin()),
                               std::make_move_iterator(later.changes.end()));
    }
    // A text settled before it was written is still written (settled): the
    // next change is then an edit against it.
    if (later.kind != Pending::Kind::none) {
        earlier.kind = later.kind;
        if (later.entry)
            earlier.entry = std::move(later.entry);
    }
    earlier.release = release;
}

void DraftJournal::hand(const std::string &key, Pending pending)
{
    {
        std::lock_guard lock(mutex_);
        mergeInto(pending_[key], std::move(pending));
        ++handedOver_;
    }
    wake_.notify_one();
}

void DraftJournal::put(JournalEntry entry)
{
    std::string key = entry.key;
    QString body = std::exchange(entry.body, {});
    hand(key, Pending{Pending::Kind::put, std::move(entry), std::move(body), {}});
}

void DraftJournal::update(JournalEntry entry)
{
    std::string key = entry.key;
    entry.body = QString();
    hand(key, Pending{Pending::Kind::put, std::move(entry), std::nullopt, {}});
}

void DraftJournal::change(const std::string &key, TextChange change)
{
    Pending pending;
    pending.changes.push_back(std::move(change));
    hand(key, std::move(pending));
}

void DraftJournal::settle(const std::string &key)
{
    hand(key, Pending{Pending::Kind::settle, std::nullopt, std::nullopt, {}});
}

void DraftJournal::remove(const std::string &key)
{
    hand(key, Pending{Pending::Kind::remove, std::nullopt, std::nullopt, {}});
}

void DraftJournal::release(const std::string &key)
{
    hand(key, Pending{Pending::Kind::none, std::nullopt, std::nullopt, {}, true});
}

void DraftJournal::flush()
{
    std::unique_lock lock(mutex_);
    const std::uint64_t wanted = handedOver_;
    if (done_ >= wanted)
        return;
    flushing_ = true;
    wake_.notify_one();
    writtenAll_.wait(lock, [&] { return done_ >= wanted; });
}

std::optional<PlatformError> DraftJournal::lastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::variant<std::vector<JournalEntry>, PlatformError> DraftJournal::read() const
{
    std::lock_guard lock(fileMutex_);
    return file_->unsent();
}

void DraftJournal::setProblemListener(ProblemListener listener)
{
    std::lock_guard lock(mutex_);
    problemListener_ = std::move(listener);
}

void DraftJournal::setWriteFaultForTesting(std::function<std::optional<PlatformError>()> fault)
{
    std::lock_guard lock(mutex_);
    writeFault_ = std::move(fault);
}

void DraftJournal::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty())
            return; // stopping, nothing left
        // Keystrokes come in bursts: what follows within the pause goes out
        // in the same write.
        const auto until = std::chrono::steady_clock::now() + options_.gather;
        wake_.wait_until(lock, until, [this] { return stopping_ || flushing_; });
        flushing_ = false;
        auto batch = std::exchange(pending_, {});
        const std::uint64_t covered = handedOver_;
        const auto fault = writeFault_;
        lock.unlock();
        auto error = write(batch, fault);
        lock.lock();
        const bool problemChanged = error.has_value() != lastError_.has_value();
        lastError_ = error;
        const auto listener = problemChanged ? problemListener_ : nullptr;
        if (listener) {
            lock.unlock();
            listener(error);
            lock.lock();
        }
        if (error && !stopping_) {
            // Kept for the next try; what was handed over since is newer.
            // The texts took their changes already: the next write of each
            // key is a full copy of it.
            for (auto &[key, pending] : batch) {
                pending.whole.reset();
                pending.changes.clear();
                auto newer = pending_.find(key);
                if (newer == pending_.end()) {
                    pending_.emplace(key, std::move(pending));
                    continue;
                }
                mergeInto(pending, std::move(newer->second));
                newer->second = std::move(pending);
            }
            wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
        }
        done_ = covered;
        writtenAll_.notify_all();
        lock.unlock();
        batch.clear(); // the texts' last references go here, not under the lock
        lock.lock();
    }
}

std::optional<PlatformError> DraftJournal::write(const std::map<std::string, Pending> &batch,
                                                 const std::function<std::optional<PlatformError>()> &fault)
{
    std::lock_guard lock(fileMutex_);
    if (auto error = file_->begin())
        return error;
    auto fail = [this](PlatformError error) {
        file_->rollback();
        // Whatever the file holds now, the next write of each key is a full
        // copy rather than an edit against a text it may not have.
        written_.clear();
        return error;
    };
    // What the file holds after this write, taken as known once it commits.
    // Every text takes its changes first: a write that fails half-way still
    // leaves the texts as handed over.
    std::map<std::string, TextMoves> moves;
    for (const auto &[key, pending] : batch)
        moves.emplace(key, takeText(key, pending));
    std::map<std::string, std::optional<Written>> after;
    for (const auto &[key, pending] : batch) {
        auto now = writeKey(key, pending, moves.at(key));
        if (auto *error = std::get_if<PlatformError>(&now))
            return fail(*error);
        after.insert_or_assign(key, std::move(std::get<std::optional<Written>>(now)));
    }
    if (auto error = fault ? fault() : std::nullopt)
        return fail(*error);
    if (auto error = file_->commit())
        return fail(*error);
    for (auto &[key, now] : after) {
        if (now)
            written_.insert_or_assign(key, std::move(*now));
        else
            written_.erase(key);
    }
    return std::nullopt;
}

DraftJournal::TextMoves DraftJournal::takeText(const std::string &key, const Pending &pending)
{
    TextMoves moves;
    if (pending.kind == Pending::Kind::remove) {
        texts_.erase(key);
        return moves;
    }
    auto known = texts_.find(key);
    if (pending.whole) {
        // A whole text comes seldom (a post loaded or taken again): reading
        // the one held to compare with it costs no more than its handover.
        if (known == texts_.end()) {
            known = texts_.emplace(key, Text{}).first;
            moves.rewrite = true;
        } else if (const auto found =
                       JournalEdit::between(known->second.body.text(), *pending.whole, known->second.anchor)) {
            moves.edits.push_back(found->edit);
            known->second.bytes += found->edit.inserted.size() - found->edit.removed;
            known->second.anchor = found->end;
        }
        known->second.body = GapText(*pending.whole);
        if (moves.rewrite)
            known->second.bytes = utf8Length(*pending.whole);
    }
    if (known == texts_.end())
        return moves; // changes of a text never handed over: nothing to apply them to
    Text &text = known->second;
    for (const TextChange &change : pending.changes) {
        // The editor measures each change on the text it applies to; one
        // that does not fit would make every later one wrong.
        if (change.position < 0 || change.removed < 0 || change.position > text.body.size() ||
            change.removed > text.body.size() - change.position) {
            moves.rewrite = true;
            continue;
        }
        const auto found = JournalEdit::of(text.body, change, text.anchor);
        text.body.replace(change.position, change.removed, change.inserted);
        text.bytes += found.edit.inserted.size() - found.edit.removed;
        text.anchor = found.end;
        moves.edits.push_back(found.edit);
    }
    return moves;
}

std::variant<std::optional<DraftJournal::Written>, PlatformError> DraftJournal::writeKey(const std::string &key,
                                                                                        const Pending &pending,
                                                                                        const TextMoves &moves)
{
    const auto known = written_.find(key);
    const Written *was = known == written_.end() ? nullptr : &known->second;
    std::optional<Written> now = was ? std::optional(*was) : std::nullopt;
    // A key this thread has not written (or no longer trusts) may still
    // have rows an earlier write or run left (-1: none).
    std::int64_t unknownId = was ? -1 : file_->idOf(key).value_or(-1);
    const auto text = texts_.find(key);
    std::optional<PlatformError> error;
    // Changes without an entry (of a settled text, kept to write the next
    // change against) keep its known rows up with it.
    const auto followText = [&] {
        if (now && text != texts_.end())
            error = writeEdits(*now, text->second, moves);
    };
    switch (pending.kind) {
    case Pending::Kind::none:
        followText();
        break;
    case Pending::Kind::remove:
        if (was)
            error = file_->drop(was->id);
        else if (unknownId >= 0)
            error = file_->drop(unknownId);
        now.reset();
        unknownId = -1;
        break;
    case Pending::Kind::settle:
    case Pending::Kind::put:
        if (pending.entry && text != texts_.end())
            error = writeText(now, unknownId, *pending.entry, text->second, moves);
        else
            followText();
        break;
    }
    if (!error && pending.kind == Pending::Kind::settle) {
        if (now && !now->settled) {
            error = file_->markSettled(now->id);
            now->settled = true;
        } else if (!now && unknownId >= 0) {
            // Nothing to compare the next text with: no use keeping it.
            error = file_->drop(unknownId);
            unknownId = -1;
        }
    }
    if (!error && pending.release) {
        // Its editor is gone: nothing will be compared with it any more.
        if (now && now->settled)
            error = file_->drop(now->id);
        else if (unknownId >= 0 && file_->isSettled(unknownId))
            // Rows an earlier write left: kept only while unsent.
            error = file_->drop(unknownId);
        now.reset();
        texts_.erase(key);
    }
    if (error)
        return *error;
    return now;
}

void DraftJournal::Written::copied(qsizetype bytes)
{
    copyBytes = bytes;
    logBytes = 0;
    edits = 0;
}

std::optional<PlatformError> DraftJournal::writeText(std::optional<Written> &now, std::int64_t &unknownId,
                                                    const JournalEntry &fields, const Text &text,
                                                    const TextMoves &moves)
{
    std::optional<PlatformError> error;
    if (!now) {
        const QByteArray bytes = text.body.toUtf8();
        if (unknownId >= 0) {
            error = file_->writeFields(unknownId, fields);
            if (!error)
                error = file_->writeCopy(unknownId, bytes);
            now.emplace().id = unknownId;
        } else {
            auto id = file_->insert(fields, bytes);
            if (auto *failed = std::get_if<PlatformError>(&id))
                error = *failed;
            else
                now.emplace().id = std::get<std::int64_t>(id);
        }
        unknownId = -1;
        if (!error) {
            now->fields = fields;
            now->copied(bytes.size());
        }
        return error;
    }
    if (now->settled || !(now->fields == fields)) {
        error = file_->writeFields(now->id, fields);
        now->settled = false;
        now->fields = fields;
    }
    if (error)
        return error;
    return writeEdits(*now, text, moves);
}

std::optional<PlatformError> DraftJournal::writeEdits(Written &now, const Text &text, const TextMoves &moves)
{
    const auto copy = [&] {
        const QByteArray utf8 = text.body.toUtf8();
        now.copied(utf8.size());
        return file_->writeCopy(now.id, utf8);
    };
    if (moves.rewrite)
        return copy();
    for (const JournalEdit &edit : moves.edits) {
        const qsizetype logBytes = now.logBytes + edit.inserted.size() + JournalFile::editRowBytes;
        if (now.copyBytes + logBytes > 2 * text.bytes + copySlackBytes || now.edits + 1 > editsBeforeCopy)
            return copy(); // the text as it is after all of them
        if (auto error = file_->appendEdit(now.id, edit))
            return error;
        now.logBytes = logBytes;
        ++now.edits;
    }
    return std::nullopt;
}

std::variant<std::vector<JournalEntry>, PlatformError> DraftJournal::peek(const QString &folder)
{
    return JournalFile::peek(QDir(folder).filePath(QString::fromLatin1(fileName)));
}

std::shared_ptr<DraftJournal> DraftJournal::process()
{
    std::lock_guard lock(processMutex);
    return processJournal;
}

void DraftJournal::setProcess(std::shared_ptr<DraftJournal> journal)
{
    std::shared_ptr<DraftJournal> previous;
    {
        std::lock_guard lock(processMutex);
        previous = std::exchange(processJournal, std::move(journal));
    }
}

std::string DraftJournal::newKey()
{
    return "post-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

} // namespace scrivo
