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
#include <QTest>

#include <memory>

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

// Opening a post: the text put in, highlighted, the first screen laid out and painted.
void open(benchmark::State &state, EditorFont font)
{
    for (auto _ : state) {
        auto view = shownEditor(font);
        view->setMarkdown(post());
        settle();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}

// One key typed at the end of the post, from the key event until the text is
// highlighted, laid out and painted. Runs alternate a letter and Backspace so
// that the post keeps its size.
void keystrokeAtEnd(benchmark::State &state, EditorFont font)
{
    auto view = shownEditor(font);
    view->setMarkdown(post());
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
