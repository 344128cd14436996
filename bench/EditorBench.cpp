// The editor's text area with a 1 MiB and a 10 MiB post, offscreen, beside
// cmark's own parse of the same text. Benchmarks named ".../peer_*" are the
// yardstick of their group; scripts/bench prints every other benchmark of the
// group as a multiple of it, and the 10 MiB keystrokes as multiples of the
// 1 MiB ones (a key should cost what it weighs, not what the post weighs).
//
// Input: the CommonMark specification text, from the file named by
// SCRIVO_COMMONMARK_SPEC (scripts/bench provides it), repeated to the size.

#include "BenchService.h"
#include "BenchTexts.h"
#include "support/DemoPublication.h"
#include "support/FakeService.h"
#include "support/LoginRoutes.h"

#include "Model/Account.h"
#include "Model/DraftJournal.h"
#include "Model/ManagedObjectContext.h"
#include "Model/PersistentContainer.h"
#include "Platform/FreedMemory.h"
#include "Reactive/ProcessScheduler.h"
#include "Reactive/VirtualScheduler.h"
#include "Shared/EditorPage/Draft/OpenDrafts.h"
#include "Shared/EditorPage/Draft/SaveRequest.h"
#include "Shared/EditorPage/EditorPageStore.h"
#include "Shared/EditorPage/MarkdownEditorView.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"
#include "Uplinks/Records/DraftPUTData.h"
#include "Uplinks/Records/Json.h"
#include "Uplinks/Transport/ServiceHost.h"

#include <benchmark/benchmark.h>
#include <cmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>
#include <map>
#include <memory>
#include <string>

using namespace scrivo;

namespace {

QString postOf(int mebibytes)
{
    const QString sample = QString::fromStdString(bench::commonMarkSpecText());
    const qsizetype sampleBytes = sample.toUtf8().size();
    QString text;
    qsizetype bytes = 0;
    while (bytes < qsizetype(mebibytes) << 20) {
        text += sample;
        bytes += sampleBytes;
    }
    return text;
}

const QString &post(int mebibytes = 1)
{
    static std::map<int, QString> texts;
    auto found = texts.find(mebibytes);
    if (found == texts.end())
        found = texts.emplace(mebibytes, postOf(mebibytes)).first;
    return found->second;
}

void settle()
{
    // Highlighting runs inside the edit; layout and painting on the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

std::unique_ptr<MarkdownEditorView> shownEditor(EditorFont font)
{
    auto view = std::make_unique<MarkdownEditorView>();
    view->setEditorFont(font);
    view->resize(900, 700);
    view->show();
    return view;
}

void cmarkParse(benchmark::State &state)
{
    const QByteArray utf8 = post().toUtf8();
    for (auto _ : state) {
        cmark_node *document = cmark_parse_document(utf8.constData(), std::size_t(utf8.size()), CMARK_OPT_DEFAULT);
        benchmark::DoNotOptimize(document);
        cmark_node_free(document);
    }
}

// The loaded text put in and styled to its end, the screen laid out and painted.
void openAndStyle(MarkdownEditorView &view, int mebibytes = 1)
{
    view.setMarkdown(post(mebibytes));
    settle();
    while (view.isStylingLoadedText())
        QCoreApplication::processEvents();
    settle();
}

// Opening a post: the text put in, highlighted, the first screen laid out and painted.
void open(benchmark::State &state, EditorFont font, int mebibytes)
{
    for (auto _ : state) {
        auto view = shownEditor(font);
        openAndStyle(*view, mebibytes);
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}

// The longest the window stops answering while a post opens: a probe on the
// event loop notes every turn of it, and the longest time between two turns
// (from the moment the open starts until the text is styled to its end) is
// the benchmark's time. "longest_stall_ms" repeats it beside the mean time.
void openLongestStall(benchmark::State &state, EditorFont font)
{
    double worst = 0;
    for (auto _ : state) {
        auto view = shownEditor(font);
        settle();
        QElapsedTimer clock;
        qint64 lastTurn = 0;
        qint64 longest = 0;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.nsecsElapsed() - lastTurn);
            lastTurn = clock.nsecsElapsed();
        });
        probe.start();
        clock.start();
        view->setMarkdown(post());
        do {
            QCoreApplication::processEvents();
        } while (view->isStylingLoadedText());
        settle();
        probe.stop();
        longest = std::max(longest, clock.nsecsElapsed() - lastTurn);
        state.SetIterationTime(double(longest) / 1e9);
        worst = std::max(worst, double(longest) / 1e6);
    }
    state.counters["longest_stall_ms"] = worst;
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::atol(line.c_str() + std::strlen("VmRSS:"));
    return 0;
}

// The memory an open post adds: resident size with the post open and styled,
// less the resident size of the same shown editor without it. Reported as
// "added_MB"; the time is that of the open.
void openMemory(benchmark::State &state, EditorFont font, int mebibytes)
{
    double added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = shownEditor(font);
        settle();
        malloc_trim(0);
        const long before = residentKiB();
        state.ResumeTiming();
        openAndStyle(*view, mebibytes);
        state.PauseTiming();
        malloc_trim(0);
        added = std::max(added, double(residentKiB() - before) / 1024.0);
        view.reset();
        state.ResumeTiming();
    }
    state.counters["added_MB"] = added;
}

// The CPU time the thread named `name` has used so far, from the kernel's
// scheduler statistics: the journal's writer ("journal") or the thread that
// copies its WAL into its file ("journal-copy").
double threadMs(const std::string &name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    double onCpuNs = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream comm(tasks.filePath(task + QStringLiteral("/comm")).toStdString());
        std::string named;
        std::getline(comm, named);
        if (named != name)
            continue;
        std::ifstream schedstat(tasks.filePath(task + QStringLiteral("/schedstat")).toStdString());
        double ns = 0;
        schedstat >> ns;
        onCpuNs += ns;
    }
    return onCpuNs / 1e6;
}

// The fake service, which keeps what is saved to it, and a logged-in store
// file, for the life of the program.
struct Service {
    testing::DemoPublication publication{std::vector<nlohmann::json>{}};
    bench::BenchService base{[this](testing::FakeService &fake) { publication.install(fake); }};
    std::unique_ptr<PersistentContainer> &container = base.container;
};

Service &service()
{
    static Service instance;
    return instance;
}

// The editor page's store on the text area's post, as the page wires them:
// each change the text area reports goes to the store (its draft takes it in
// place, its journal gets it; a real DraftJournal in a temporary folder,
// which writes on its own thread), and a store that lost step takes the whole
// text. The typing pause runs on a virtual clock: nothing is saved until
// save() ends the pause.
class KeptText {
public:
    explicit KeptText(MarkdownEditorView &view)
        : journal_(std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(folder_.path())))
    {
        EditorPageStore::Options options;
        options.pauseTimer = pause_;
        options.journal = journal_;
        auto &context = service().container->viewContext();
        store_ = EditorPageStore::create(context, Account::fetchFirst(context), [this](ScrivoError) { ++failed_; },
                                         options);
        QObject::connect(store_.get(), &EditorPageStore::savingDraftChanged, &answered_, [this](bool saving) {
            if (!saving)
                answered_.quit();
        });
        store_->markdownUpdates().onNext(view.markdown());
        QObject::connect(&view, &MarkdownEditorView::markdownEdited, &view,
                         [this, &view](const TextChange &change, qsizetype length) {
                             if (!store_->markdownChanged(change, length))
                                 store_->markdownUpdates().onNext(view.markdown());
                         });
        journal_->flush();
    }
    // What is left unsaved is not sent once the row is over: a save of the
    // post would run into the next row's time.
    ~KeptText() { OpenDrafts::endSessionOfAll(); }
    KeptText(const KeptText &) = delete;
    KeptText &operator=(const KeptText &) = delete;
    DraftJournal &journal() { return *journal_; }
    // The pause ends and the text is saved (a new post's create may be
    // followed by a save of its own); blocks until the answers are taken.
    void save()
    {
        for (int round = 0; round < 5 && store_->hasUnsavedChanges(); ++round) {
            pause_->advanceBy(std::chrono::seconds(3));
            if (store_->savingDraft())
                answered_.exec();
        }
        if (failed_ > 0 || store_->hasUnsavedChanges())
            std::abort();
    }

private:
    QTemporaryDir folder_;
    std::shared_ptr<DraftJournal> journal_;
    std::shared_ptr<rx::VirtualScheduler> pause_ = std::make_shared<rx::VirtualScheduler>();
    std::shared_ptr<EditorPageStore> store_;
    QEventLoop answered_;
    int failed_ = 0;
};

enum class Where { end, middle };

void placeCursor(MarkdownEditorView &view, Where where)
{
    view.setFocus();
    if (where == Where::end) {
        view.moveCursor(QTextCursor::End);
    } else {
        QTextCursor cursor = view.textCursor();
        cursor.setPosition(view.document()->characterCount() / 2);
        cursor.movePosition(QTextCursor::EndOfBlock);
        view.setTextCursor(cursor);
    }
    view.ensureCursorVisible();
    settle();
}

// One key typed at the end (or in the middle) of the post, from the key
// event until the text is highlighted, laid out and painted, its change in
// the store's copy and handed to the journal; then the journal's write of
// it (a key at a time, not gathered). Runs alternate a letter and Backspace
// so that the post keeps its size. The CPU time is the main thread's;
// "journal_ms_per_key" is the journal's writing thread's, and
// "wal_copy_ms_per_key" that of the thread that copies its WAL into its file
// (which may still be copying the post's first full copy while keys come).
void keystroke(benchmark::State &state, EditorFont font, int mebibytes, Where where)
{
    auto view = shownEditor(font);
    openAndStyle(*view, mebibytes);
    KeptText kept(*view);
    placeCursor(*view, where);
    bool typed = false;
    const double journalBefore = threadMs("journal");
    const double walCopyBefore = threadMs("journal-copy");
    for (auto _ : state) {
        QTest::keyClick(view.get(), typed ? Qt::Key_Backspace : Qt::Key_X);
        settle();
        kept.journal().flush();
        typed = !typed;
    }
    state.counters["journal_ms_per_key"] = (threadMs("journal") - journalBefore) / double(state.iterations());
    state.counters["wal_copy_ms_per_key"] = (threadMs("journal-copy") - walCopyBefore) / double(state.iterations());
}

// The first key typed in the middle of the post after a save, as for
// keystroke(): the save before it (not timed) leaves the service holding what
// the editor holds, so nothing but the key should be left to pay for it.
void firstKeyAfterSave(benchmark::State &state, EditorFont font, int mebibytes)
{
    auto view = shownEditor(font);
    openAndStyle(*view, mebibytes);
    KeptText kept(*view);
    placeCursor(*view, Where::middle);
    bool typed = false;
    for (auto _ : state) {
        state.PauseTiming();
        kept.save();
        kept.journal().flush();
        settle();
        state.ResumeTiming();
        QTest::keyClick(view.get(), typed ? Qt::Key_Backspace : Qt::Key_X);
        settle();
        typed = !typed;
    }
}

// Keys typed at the end and in the middle of a post of `mebibytes`, and the
// first key after a save.
void registerKeystrokes(int mebibytes)
{
    const std::string size = "editor/" + std::to_string(mebibytes) + "MiB/";
    benchmark::RegisterBenchmark((size + "keystroke_at_end").c_str(), keystroke, EditorFont::spectral, mebibytes,
                                 Where::end)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((size + "keystroke_in_middle").c_str(), keystroke, EditorFont::spectral, mebibytes,
                                 Where::middle)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((size + "first_key_after_save").c_str(), firstKeyAfterSave, EditorFont::spectral,
                                 mebibytes)
        ->Iterations(mebibytes == 1 ? 20 : 6)
        ->Unit(benchmark::kMillisecond);
    if (mebibytes == 1)
        benchmark::RegisterBenchmark((size + "keystroke_at_end_spaced_lines").c_str(), keystroke,
                                     EditorFont::sanFrancisco, mebibytes, Where::end)
            ->Unit(benchmark::kMillisecond);
}

// Opening a post of `mebibytes`: its time, its longest stall (1 MiB) and the
// memory the open post holds.
void registerOpening(int mebibytes)
{
    const std::string size = "editor/" + std::to_string(mebibytes) + "MiB/";
    auto *opening = benchmark::RegisterBenchmark((size + "open").c_str(), open, EditorFont::spectral, mebibytes)
                        ->Unit(benchmark::kMillisecond);
    if (mebibytes > 1)
        opening->Iterations(3);
    if (mebibytes == 1)
        benchmark::RegisterBenchmark((size + "open_longest_stall").c_str(), openLongestStall, EditorFont::spectral)
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((size + "open_memory").c_str(), openMemory, EditorFont::spectral, mebibytes)
        ->Iterations(mebibytes == 1 ? 3 : 1)
        ->Unit(benchmark::kMillisecond);
}

// Memory after a save --------------------------------------------------------

// One save's work without the network, each part on the thread the program
// does it on: the editor queue converts the text (SaveRequest::converted, as
// the save does), the body of the write is made from the converted details,
// and the answer (the same post, as the service gives it back) is decoded on
// a thread of its own, as the transport's large-answers thread does.
void saveWithoutNetwork(const QString &markdown)
{
    static const rx::SchedulerPtr editorQueue = rx::makeProcessScheduler("editor");
    auto details = std::make_shared<const PlumewayDraftDetails>();
    std::promise<std::string> sent;
    // Kept until the answer came: dropping it would stop the delivery.
    const auto conversion = SaveRequest::converted(&MarkdownTransformer::markdownToJSON, editorQueue, PublicationSession{"bench", "sid"},
                           details, markdown, nullptr)
        .subscribe(
            [&sent](PlumewayDraftDetails converted) {
                DraftPUTData put;
                put.draftBody = std::move(converted.draftBody);
                sent.set_value(json::encodeJson(put.toJson()));
            },
            [&sent](Error) { sent.set_value({}); });
    // The main thread goes on turning its event loop, as the program's does.
    auto future = sent.get_future();
    while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents();
    std::string body = future.get();
    std::thread answers([&body] {
        auto answer = nlohmann::json::parse(body);
        const nlohmann::json members = {{"id", 1}, {"uuid", "u"}, {"is_published", false},
                                        {"draft_updated_at", "2024-05-01T09:00:00.000Z"}, {"should_send_email", false}};
        for (const auto &[key, value] : members.items())
            answer[key] = value;
        answer = nlohmann::json::parse(answer.dump());
        auto decoded = PlumewayDraftDetails::fromJson(answer);
        benchmark::DoNotOptimize(decoded);
    });
    answers.join();
    // As the program does once a save has ended (on the editor queue).
    platform::FreedMemory::giveBack();
}

// Resident memory with the post open, before a save and after each of three:
// "before_MB", "after_save_MB" (the first), "after_third_save_MB", their
// ratios to before, and the resident memory after the saves per MB of the
// post's Markdown ("MB_per_MB"). The time is that of the three saves.
void memoryAfterSave(benchmark::State &state, EditorFont font, int mebibytes)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto view = shownEditor(font);
        openAndStyle(*view, mebibytes);
        const QString text = view->markdown();
        settle();
        const double before = double(residentKiB()) / 1024.0;
        state.ResumeTiming();
        saveWithoutNetwork(text);
        settle();
        const double afterFirst = double(residentKiB()) / 1024.0;
        saveWithoutNetwork(text);
        saveWithoutNetwork(text);
        settle();
        const double afterThird = double(residentKiB()) / 1024.0;
        state.PauseTiming();
        const double markdownMB = double(text.toUtf8().size()) / 1e6;
        state.counters["before_MB"] = before;
        state.counters["after_save_MB"] = afterFirst;
        state.counters["after_third_save_MB"] = afterThird;
        state.counters["after_save_x"] = afterFirst / before;
        state.counters["after_third_save_x"] = afterThird / before;
        state.counters["MB_per_MB"] = afterThird / markdownMB;
        view.reset();
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // As the program does at its start.
    platform::FreedMemory::boundHeldMemory();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    (void)post(1);
    // Registered in this order so that the peer runs before the benchmarks it
    // measures. Every row of the 10 MiB post has its 1 MiB namesake, which
    // scripts/bench prints it as a multiple of.
    benchmark::RegisterBenchmark("editor/1MiB/peer_cmark_parse", cmarkParse)->Unit(benchmark::kMillisecond);
    for (int mebibytes : {1, 10}) {
        registerKeystrokes(mebibytes);
        registerOpening(mebibytes);
    }
    // scripts/bench runs each memory row (these and open_memory) in a
    // process of its own. Run with the others, they come last, 10 MiB first,
    // so that neither the other sizes' heap nor the 1 MiB run's is what the
    // 10 MiB one measures.
    for (int mebibytes : {10, 1})
        benchmark::RegisterBenchmark(("editor/" + std::to_string(mebibytes) + "MiB/memory_after_save").c_str(),
                                     memoryAfterSave, EditorFont::spectral, mebibytes)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
