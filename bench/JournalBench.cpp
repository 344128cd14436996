// What the journal of unsent text costs for a 1 MB post. The yardstick
// "peer_cmark_parse" is cmark parsing the same text once.
//   main_thread_per_change  the main thread's share of one change: the
//                           editor's recorder building the entry and handing
//                           it over (target: at most 0.05x the yardstick)
//   write                   one write of the entry by the journal's thread,
//                           from the handover until it is committed (target:
//                           at most 1x the yardstick)
//   change_on_disk          from a change's handover, without a flush, until
//                           its write is in the WAL: the gathering pause and
//                           the write (target: within half a second; counter
//                           slowest_ms, the slowest of the changes)
// and, to choose the journal's form, the same write in the other forms it
// could take: a table in a SQLite file with a rollback journal (as the store
// file), WAL with an fsync per commit, and a file of its own written beside
// and renamed over with fsync.
//
// What the journal costs the disk while the author types, for a 1 MB and a
// 20 MB post: a minute of steady typing at 5 keys a second, handed over as
// 300 separate changes each written before the next (as when every key comes
// after the gathering pause), in the middle of the text, each handed over as
// the editor hands it (the key's edit, then the entry):
//   typing_minute             plain typing (target: at most 2 MB a minute)
//   typing_minute_with_saves  the same with a save confirmed every 10 s, so
//                             that the entry settles and starts again
// Counters: written_MB_per_minute, the bytes the process passed to write()
// (/proc/self/io wchar; SQLite's shared-memory index is a mapping, not
// counted); first_copy_MB, the bytes of the first write of the post (what a
// full copy costs); disk_MB and disk_x_text, the size of the journal's files
// (the file, its -wal and -shm) after the minute (target: about twice the
// text at most).
//
// Texts: the CommonMark specification (SCRIVO_COMMONMARK_SPEC, which
// scripts/bench fetches) repeated to the size.

#include "BenchTexts.h"

#include "Model/DraftJournal.h"
#include "Shared/EditorPage/Draft/DraftRecorder.h"
#include "Text/GapText.h"

#include <benchmark/benchmark.h>
#include <cmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include <string>
#include <vector>

using namespace scrivo;

namespace {

constexpr std::size_t postBytes = 1024 * 1024;

// Texts that differ at their end, as after keystrokes; made before timing.
std::vector<QString> editedTexts(int count)
{
    const QString base = QString::fromStdString(bench::commonMarkTextOfSize(postBytes));
    std::vector<QString> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(base + QString::number(i));
    return texts;
}

std::vector<GapText> keptWithAGap(const std::vector<QString> &texts)
{
    std::vector<GapText> kept;
    for (const QString &text : texts)
        kept.emplace_back(text);
    return kept;
}

PlumewayDraftDetails details()
{
    PlumewayDraftDetails d;
    d.id = 11;
    d.draftTitle = "A post of one megabyte";
    d.draftSubtitle = "Measured";
    return d;
}

void CmarkParse(benchmark::State &state)
{
    const std::string text = bench::commonMarkTextOfSize(postBytes);
    for (auto _ : state) {
        cmark_node *document = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
        benchmark::DoNotOptimize(document);
        cmark_node_free(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * postBytes));
}

// The recorder of one editor over a journal in a folder of its own, and
// texts that differ at their end, as after keystrokes (made before timing).
struct Recording {
    QTemporaryDir folder;
    std::shared_ptr<DraftJournal> journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(folder.path()));
    DraftRecorder recorder{journal, "tinyletter", 42};
    std::vector<QString> texts = editedTexts(16);
    // The same texts as the editor keeps them, with a gap.
    std::vector<GapText> kept = keptWithAGap(texts);
    PlumewayDraftDetails draft = details();
    std::size_t next = 0;

    // The next text, handed over as the editor hands a key: the edit of its
    // end, then the state (the first one whole).
    void recordChange()
    {
        const QString &text = texts[next++ % texts.size()];
        if (next > 1) {
            const QString &before = texts[(next - 2) % texts.size()];
            const qsizetype base = texts[0].size() - 1;
            recorder.changed(TextChange{base, before.size() - base, text.mid(base)});
        }
        recorder.record(draft, kept[(next - 1) % kept.size()], true, "2024-04-02T10:20:30.123Z");
    }
};

void MainThreadPerChange(benchmark::State &state)
{
    Recording recording;
    for (auto _ : state) {
        const double start = bench::threadSeconds();
        recording.recordChange();
        state.SetIterationTime(bench::threadSeconds() - start);
    }
    recording.journal->flush();
}

void JournalWrite(benchmark::State &state)
{
    Recording recording;
    for (auto _ : state) {
        recording.recordChange();
        recording.journal->flush();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * postBytes));
}

// When the journal's WAL last changed, as the system says.
std::pair<off_t, std::int64_t> walState(const QString &folder)
{
    struct stat info {};
    const QString wal = QDir(folder).filePath(QString::fromLatin1(DraftJournal::fileName) + QStringLiteral("-wal"));
    ::stat(QFile::encodeName(wal).constData(), &info);
    return {info.st_size, std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

void ChangeOnDisk(benchmark::State &state)
{
    Recording recording;
    recording.recordChange();
    recording.journal->flush();
    double slowest = 0;
    for (auto _ : state) {
        const auto before = walState(recording.folder.path());
        const auto start = std::chrono::steady_clock::now();
        recording.recordChange();
        while (walState(recording.folder.path()) == before)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        slowest = std::max(slowest, seconds);
        state.SetIterationTime(seconds);
        // The next change comes after this one's write is over.
        recording.journal->flush();
    }
    state.counters["slowest_ms"] = slowest * 1e3;
}

// The same row written in another form of SQLite file.
void SqliteWrite(benchmark::State &state, const char *pragmas)
{
    QTemporaryDir folder;
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(QDir(folder.path()).filePath("bench.sqlite")).constData(), &db);
    sqlite3_exec(db, pragmas, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE t (key TEXT PRIMARY KEY, body TEXT NOT NULL)", nullptr, nullptr, nullptr);
    const auto texts = editedTexts(16);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t (key, body) VALUES ('post', ?)", -1, &insert, nullptr);
    std::size_t i = 0;
    for (auto _ : state) {
        const QByteArray utf8 = texts[i++ % texts.size()].toUtf8();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_reset(insert);
        sqlite3_bind_text(insert, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * postBytes));
}

// A file of its own per post: written beside, fsynced, renamed over.
void OwnFileWrite(benchmark::State &state)
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(QDir(folder.path()).filePath("post"));
    const QByteArray temporary = path + ".new";
    const int dir = ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_DIRECTORY);
    const auto texts = editedTexts(16);
    std::size_t i = 0;
    for (auto _ : state) {
        const QByteArray utf8 = texts[i++ % texts.size()].toUtf8();
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        benchmark::DoNotOptimize(::write(fd, utf8.constData(), std::size_t(utf8.size())));
        ::fsync(fd);
        ::close(fd);
        ::rename(temporary.constData(), path.constData());
        ::fsync(dir);
    }
    ::close(dir);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * postBytes));
}

// Bytes this process has passed to write() and its kin so far.
double writtenBytes()
{
    std::ifstream io("/proc/self/io");
    std::string field;
    double value = 0;
    while (io >> field >> value)
        if (field == "wchar:")
            return value;
    return 0;
}

double journalFilesBytes(const QString &folder)
{
    double total = 0;
    for (const char *suffix : {"", "-wal", "-shm"}) {
        struct stat info {};
        const QString path = QDir(folder).filePath(QString::fromLatin1(DraftJournal::fileName) + QLatin1String(suffix));
        if (::stat(QFile::encodeName(path).constData(), &info) == 0)
            total += double(info.st_size);
    }
    return total;
}

// Waits until the journal's own thread has copied its WAL into its file
// (the file then holds at least `bytes`): the first copy's second write is
// counted with it, not with the minute that follows.
void waitForWalCopied(const QString &folder, qsizetype bytes)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(DraftJournal::fileName));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (QFileInfo(path).size() < bytes && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A minute of typing in the middle of a post of `bytes`: 300 keys, one in ten
// a backspace, each change written before the next; with `saveEvery`, the
// service confirms the text every that many keys.
void TypingMinute(benchmark::State &state, std::size_t bytes, int saveEvery)
{
    constexpr int keysPerMinute = 300;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(folder.path()));
        DraftRecorder recorder{journal, "tinyletter", 42};
        const PlumewayDraftDetails draft = details();
        const std::string saved = "2024-04-02T10:20:30.123Z";
        GapText text(QString::fromStdString(bench::commonMarkTextOfSize(bytes)));
        qsizetype cursor = text.size() / 2;
        const double beforeFirst = writtenBytes();
        recorder.record(draft, text, true, saved);
        journal->flush();
        waitForWalCopied(folder.path(), qsizetype(bytes));
        const double firstCopy = writtenBytes() - beforeFirst;
        state.ResumeTiming();

        const double before = writtenBytes();
        for (int key = 1; key <= keysPerMinute; ++key) {
            // As the editor hands it over: the key's edit, then the state.
            const TextChange change = key % 10 == 0 ? TextChange{--cursor, 1, QString()}
                                                    : TextChange{cursor++, 0, QString(QChar(u'a' + key % 26))};
            change.applyTo(text);
            recorder.changed(change);
            recorder.record(draft, text, true, saved);
            journal->flush();
            if (saveEvery > 0 && key % saveEvery == 0) {
                recorder.record(draft, text, false, saved);
                journal->flush();
            }
        }
        const double written = writtenBytes() - before;

        state.PauseTiming();
        state.counters["written_MB_per_minute"] = written / 1e6;
        state.counters["first_copy_MB"] = firstCopy / 1e6;
        state.counters["disk_MB"] = journalFilesBytes(folder.path()) / 1e6;
        state.counters["disk_x_text"] = journalFilesBytes(folder.path()) / double(bytes);
        journal.reset();
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::string group = "journal/1MB/";
    benchmark::RegisterBenchmark((group + "peer_cmark_parse").c_str(), CmarkParse)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((group + "main_thread_per_change").c_str(), MainThreadPerChange)
        ->UseManualTime()
        ->Iterations(200)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((group + "write").c_str(), JournalWrite)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((group + "change_on_disk").c_str(), ChangeOnDisk)
        ->UseManualTime()
        ->Iterations(20)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((group + "write_wal_fsync_each").c_str(), SqliteWrite,
                                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((group + "write_store_table_rollback_journal").c_str(), SqliteWrite,
                                 "PRAGMA journal_mode = DELETE; PRAGMA secure_delete = ON")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((group + "write_own_file_fsync_rename").c_str(), OwnFileWrite)
        ->Unit(benchmark::kMillisecond);
    for (const auto &[name, bytes] : {std::pair{"1MB", postBytes}, std::pair{"20MB", 20 * postBytes}}) {
        const std::string typing = std::string("journal/typing/") + name + "/";
        benchmark::RegisterBenchmark((typing + "typing_minute").c_str(), TypingMinute, bytes, 0)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((typing + "typing_minute_with_saves").c_str(), TypingMinute, bytes, 50)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
