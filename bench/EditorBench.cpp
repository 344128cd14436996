// The editor's text area with a 1 MiB post, offscreen, beside cmark's own parse
// of the same text. Benchmarks named ".../peer_*" are the yardstick of their
// group; scripts/bench prints every other benchmark of the group as a multiple
// of it.
//
// Input: the CommonMark specification text, from the file named by
// SCRIVO_COMMONMARK_SPEC (scripts/bench provides it), repeated to 1 MiB.

#include "BenchTexts.h"
#include "Shared/EditorPage/MarkdownEditorView.h"

#include <benchmark/benchmark.h>
#include <cmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

using namespace scrivo;

namespace {

QString megabytePost()
{
    const QString sample = QString::fromStdString(bench::commonMarkSpecText());
    QString text;
    while (text.toUtf8().size() < (1 << 20))
        text += sample;
    return text;
}

const QString &post()
{
    static const QString text = megabytePost();
    return text;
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
void openAndStyle(MarkdownEditorView &view)
{
    view.setMarkdown(post());
    settle();
    while (view.isStylingLoadedText())
        QCoreApplication::processEvents();
    settle();
}

// Opening a post: the text put in, highlighted, the first screen laid out and painted.
void open(benchmark::State &state, EditorFont font)
{
    for (auto _ : state) {
        auto view = shownEditor(font);
        openAndStyle(*view);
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
void openMemory(benchmark::State &state, EditorFont font)
{
    double added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = shownEditor(font);
        settle();
        malloc_trim(0);
        const long before = residentKiB();
        state.ResumeTiming();
        openAndStyle(*view);
        state.PauseTiming();
        malloc_trim(0);
        added = std::max(added, double(residentKiB() - before) / 1024.0);
        view.reset();
        state.ResumeTiming();
    }
    state.counters["added_MB"] = added;
}

// One key typed at the end of the post, from the key event until the text is
// highlighted, laid out and painted. Runs alternate a letter and Backspace so
// that the post keeps its size.
void keystrokeAtEnd(benchmark::State &state, EditorFont font)
{
    auto view = shownEditor(font);
    openAndStyle(*view);
    view->setFocus();
    view->moveCursor(QTextCursor::End);
    view->ensureCursorVisible();
    settle();
    bool typed = false;
    for (auto _ : state) {
        QTest::keyClick(view.get(), typed ? Qt::Key_Backspace : Qt::Key_X);
        settle();
        typed = !typed;
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    (void)post();
    // Registered in this order so that the peer runs before the benchmarks it measures.
    benchmark::RegisterBenchmark("editor/1MiB/peer_cmark_parse", cmarkParse)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("editor/1MiB/keystroke_at_end", keystrokeAtEnd, EditorFont::spectral)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("editor/1MiB/keystroke_at_end_spaced_lines", keystrokeAtEnd, EditorFont::sanFrancisco)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("editor/1MiB/open", open, EditorFont::spectral)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("editor/1MiB/open_longest_stall", openLongestStall, EditorFont::spectral)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("editor/1MiB/open_memory", openMemory, EditorFont::spectral)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
