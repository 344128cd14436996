// How far behind the journal of unsent text is when the program is killed,
// for a 1 MB and a 10 MB post typed at 10 keys a second while the machine is
// busy. The README promises what was typed is kept "within half a second".
//
// Each cycle starts this program again as the typist (a process of its own
// with the editor's road to the journal: DraftRecorder over DraftJournal in a
// temporary folder; the first key hands the whole text over, as in the
// editor, the others their edit), kills it with SIGKILL at a random moment
// between 0.3 s and 3 s into the typing, reads the journal's file back and
// counts the keys it holds (each key puts one letter in the middle of the
// text, so the text's length says how many). How far behind the journal was:
// from the moment the first key it lacks was handed over until the kill (0
// when it held every key handed over).
//
// The benchmark's time is the mean of that over the cycles (manual time);
// counters: p50_ms, p99_ms and max_ms of it, and keys_lost_max, the most
// keys a kill lost. Busy: as many threads as the machine has cores spin in
// this program meanwhile (SCRIVO_BUSY_THREADS sets another number).
//
// Text: the CommonMark specification (SCRIVO_COMMONMARK_SPEC, which
// scripts/bench fetches) repeated to the size.

#include "BenchTexts.h"

#include "Model/DraftJournal.h"
#include "Shared/EditorPage/Draft/DraftRecorder.h"
#include "Text/GapText.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace scrivo;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t megabyte = 1024 * 1024;
constexpr auto keyEvery = std::chrono::milliseconds(100);
constexpr int keysAtMost = 600;

std::int64_t nanosecondsNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

QChar letterOf(int key) { return QChar(u'a' + key % 26); }

// The typist: types into the middle of a post of `bytes`, a key every 100 ms,
// until it is killed. Says "ready" before the first key, then after each key
// is handed to the journal its number and the time (steady clock, which all
// processes share).
int type(const QString &folder, std::size_t bytes)
{
    auto opened = DraftJournal::open(folder);
    if (!std::holds_alternative<std::shared_ptr<DraftJournal>>(opened))
        return 1;
    auto journal = std::get<std::shared_ptr<DraftJournal>>(opened);
    DraftRecorder recorder{journal, "tinyletter", 42};
    PlumewayDraftDetails details;
    details.id = 11;
    details.draftTitle = "Typed until killed";
    // Kept as the editor's draft keeps it, with a gap where it is typed.
    GapText text(QString::fromStdString(bench::commonMarkTextOfSize(bytes)));
    qsizetype cursor = text.size() / 2;
    // The post is opened as the editor opens it: what the service holds goes
    // to the journal, settled. The first key comes once the editor shows the
    // post, which takes longer than that copy's write (editor/10MiB/open); a
    // key typed sooner would wait for it.
    recorder.record(details, text, false, "2024-04-02T10:20:30.123Z");
    journal->flush();
    std::printf("ready\n");
    std::fflush(stdout);
    const auto start = Clock::now();
    for (int key = 1; key <= keysAtMost; ++key) {
        std::this_thread::sleep_until(start + key * keyEvery);
        const TextChange change{cursor++, 0, QString(letterOf(key))};
        change.applyTo(text);
        recorder.changed(change);
        recorder.record(details, text, true, "2024-04-02T10:20:30.123Z");
        std::printf("%d %lld\n", key, static_cast<long long>(nanosecondsNow()));
        std::fflush(stdout);
    }
    journal->flush();
    return 0;
}

// Threads that keep every core busy while they live.
class Busy {
public:
    Busy()
    {
        const char *given = std::getenv("SCRIVO_BUSY_THREADS");
        const unsigned count = given ? unsigned(std::atoi(given)) : std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                volatile std::uint64_t spun = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spun = spun + 1;
            });
    }
    ~Busy()
    {
        stop_ = true;
        for (auto &thread : threads_)
            thread.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = std::size_t(std::ceil(p * double(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

void behindAtKill(benchmark::State &state, std::size_t bytes)
{
    const QString base = QString::fromStdString(bench::commonMarkTextOfSize(bytes));
    const qsizetype middle = base.size() / 2;
    std::mt19937 random(49);
    std::uniform_int_distribution<int> killAfterMs(300, 3000);
    std::vector<double> behind;
    int keysLostMost = 0;
    Busy busy;
    for (auto _ : state) {
        QTemporaryDir folder;
        QProcess typist;
        typist.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--type"), folder.path(), QString::number(bytes)});
        if (!typist.waitForReadyRead(60000) || !typist.readLine().startsWith("ready")) {
            state.SkipWithError("the typist did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs(random)));
        ::kill(pid_t(typist.processId()), SIGKILL);
        const std::int64_t killedAt = nanosecondsNow();
        typist.waitForFinished(60000);

        std::vector<std::int64_t> handedAt;
        for (const QByteArray &line : typist.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 2)
                handedAt.push_back(fields[1].toLongLong());
        }
        // The keys the journal holds: its text as typed up to some key.
        qsizetype kept = 0;
        auto entries = DraftJournal::peek(folder.path());
        if (!std::holds_alternative<std::vector<JournalEntry>>(entries)) {
            state.SkipWithError("the journal could not be read");
            return;
        }
        for (const JournalEntry &entry : std::get<std::vector<JournalEntry>>(entries)) {
            kept = entry.body.size() - base.size();
            bool typed = kept >= 0;
            for (qsizetype key = 1; typed && key <= kept; ++key)
                typed = entry.body[middle + key - 1] == letterOf(int(key));
            if (!typed) {
                state.SkipWithError("the journal holds a text that was never typed");
                return;
            }
        }
        const qsizetype handed = qsizetype(handedAt.size());
        const double late = kept < handed ? double(killedAt - handedAt[std::size_t(kept)]) / 1e9 : 0.0;
        keysLostMost = std::max(keysLostMost, int(std::max<qsizetype>(0, handed - kept)));
        behind.push_back(late);
        state.SetIterationTime(late);
    }
    state.counters["p50_ms"] = percentile(behind, 0.50) * 1e3;
    state.counters["p99_ms"] = percentile(behind, 0.99) * 1e3;
    state.counters["max_ms"] = percentile(behind, 1.0) * 1e3;
    state.counters["keys_lost_max"] = keysLostMost;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--type")
        return type(QString::fromLocal8Bit(argv[2]), std::size_t(std::atoll(argv[3])));
    for (const auto &[name, bytes] : {std::pair{"1MB", megabyte}, std::pair{"10MB", 10 * megabyte}})
        benchmark::RegisterBenchmark((std::string("journal/kill/") + name + "/behind_at_kill").c_str(), behindAtKill,
                                     bytes)
            ->UseManualTime()
            ->Iterations(40)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
