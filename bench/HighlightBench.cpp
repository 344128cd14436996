// Highlighting beside cmark's own parse of the same text, in the same run.
// Benchmarks named ".../peer_*" are the yardstick of their group; scripts/bench
// prints every other benchmark of the group as a multiple of it.
//
// Input: the CommonMark specification text, from the file named by
// SCRIVO_COMMONMARK_SPEC (scripts/bench provides it), and a text of 1 MiB made
// by repeating it.
//
// "--instructions=NAME" runs the benchmark NAME once after one warm-up run,
// with valgrind's callgrind instrumentation on only around that run (start
// callgrind with --instr-atstart=no): instruction counts, unlike times, do not
// depend on what else the machine is doing.

#include "BenchTexts.h"
#include "Platform/MarkdownHighlightAdapter.h"
#include "Uplinks/MarkdownText/MarkdownHighlighter.h"
#include "Uplinks/MarkdownText/IncrementalMarkdownHighlighter.h"

#include <benchmark/benchmark.h>
#include <cmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

using namespace scrivo;

namespace {

QString commonMarkText() { return QString::fromStdString(bench::commonMarkSpecText()); }

QString megabyteText(const QString &sample)
{
    QString text;
    while (text.toUtf8().size() < (1 << 20))
        text += sample;
    return text;
}

// A workload: setup happens on construction, each call is one measured run.
using Run = std::function<void()>;
using Workload = std::function<Run()>;

Workload cmarkParse(const QString &text)
{
    return [utf8 = text.toUtf8()] {
        return [utf8] {
            cmark_node *document = cmark_parse_document(utf8.constData(), std::size_t(utf8.size()), CMARK_OPT_DEFAULT);
            benchmark::DoNotOptimize(document);
            cmark_node_free(document);
        };
    };
}

Workload engineFullPass(const QString &text)
{
    return [text] {
        return [text] {
            HighlightedText result = MarkdownHighlighter::highlight(text, EditorFont::spectral);
            benchmark::DoNotOptimize(result.runs.data());
        };
    };
}

// Where one character is typed: in the middle of a paragraph of at least 40
// characters halfway through the text, or at its very end.
enum class Place { middle, end };

int typingPosition(QTextDocument *doc, Place place)
{
    if (place == Place::end)
        return doc->characterCount() - 1;
    QTextBlock block = doc->findBlockByNumber(doc->blockCount() / 2);
    while (block.isValid() && block.text().size() < 40)
        block = block.next();
    return block.position() + block.text().size() / 2;
}

// The highlighter alone following one typed character. Runs alternate typing
// and deleting the character so that the text stays the same size.
Workload engineEdit(const QString &text, Place place)
{
    return [text, place] {
        auto engine = std::make_shared<IncrementalMarkdownHighlighter>(EditorFont::spectral);
        engine->restyle(text);
        QTextDocument doc(text);
        const qsizetype position = typingPosition(&doc, place);
        return [engine, position, typed = false]() mutable {
            const TextSpan changed = typed ? engine->edit(position, 1, {}) : engine->edit(position, 0, u"x");
            benchmark::DoNotOptimize(changed);
            typed = !typed;
        };
    };
}

// One typed character in the editor: the document edit, the highlighter and
// the re-format of the changed blocks; when `shown`, the repaint as well.
Workload editInEditor(const QString &text, Place place, bool shown)
{
    return [text, place, shown] {
        auto view = std::make_shared<QPlainTextEdit>();
        view->resize(900, 700);
        view->setPlainText(text);
        new MarkdownHighlightAdapter(view.get(), std::make_unique<IncrementalMarkdownHighlighter>(EditorFont::spectral));
        if (shown)
            view->show();
        QCoreApplication::processEvents();

        QTextDocument *doc = view->document();
        const int position = typingPosition(doc, place);
        QTextCursor at(doc);
        at.setPosition(position);
        view->setTextCursor(at);
        view->centerCursor();
        QCoreApplication::processEvents();

        return [view, position, typed = false]() mutable {
            QTextCursor cursor(view->document());
            cursor.setPosition(position);
            if (typed)
                cursor.deleteChar();
            else
                cursor.insertText(QStringLiteral("x"));
            typed = !typed;
            QCoreApplication::processEvents();
        };
    };
}

void measure(benchmark::State &state, const Workload &workload)
{
    Run run = workload();
    for (auto _ : state)
        run();
}

int countInstructions(const Workload &workload)
{
    Run run = workload();
    run(); // compiles the patterns, lays out the text, fills caches
    run(); // an edit is undone, so the measured one is a typed character again
    CALLGRIND_START_INSTRUMENTATION;
    run();
    CALLGRIND_STOP_INSTRUMENTATION;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QString commonMark = commonMarkText();
    const QString megabyte = megabyteText(commonMark);

    const std::map<std::string, Workload> workloads = {
        {"highlight/commonmark/peer_cmark_parse", cmarkParse(commonMark)},
        {"highlight/commonmark/engine_full_pass", engineFullPass(commonMark)},
        {"highlight/1MiB/peer_cmark_parse", cmarkParse(megabyte)},
        {"highlight/1MiB/engine_full_pass", engineFullPass(megabyte)},
        {"highlight/1MiB/engine_edit_middle", engineEdit(megabyte, Place::middle)},
        {"highlight/1MiB/engine_edit_end", engineEdit(megabyte, Place::end)},
        {"highlight/1MiB/edit_formatted_middle", editInEditor(megabyte, Place::middle, false)},
        {"highlight/1MiB/edit_formatted_end", editInEditor(megabyte, Place::end, false)},
        {"highlight/1MiB/edit_shown_middle", editInEditor(megabyte, Place::middle, true)},
        {"highlight/1MiB/edit_shown_end", editInEditor(megabyte, Place::end, true)},
    };
    constexpr const char *instructionsFlag = "--instructions=";
    if (argc > 1 && std::strncmp(argv[1], instructionsFlag, std::strlen(instructionsFlag)) == 0) {
        const auto found = workloads.find(argv[1] + std::strlen(instructionsFlag));
        if (found == workloads.end()) {
            std::fprintf(stderr, "no benchmark named %s\n", argv[1] + std::strlen(instructionsFlag));
            return 2;
        }
        return countInstructions(found->second);
    }
    // Registered in this order so that each peer runs before the benchmarks it measures.
    for (const char *name : {"highlight/commonmark/peer_cmark_parse", "highlight/commonmark/engine_full_pass",
                             "highlight/1MiB/peer_cmark_parse", "highlight/1MiB/engine_full_pass",
                             "highlight/1MiB/engine_edit_middle", "highlight/1MiB/engine_edit_end",
                             "highlight/1MiB/edit_formatted_middle", "highlight/1MiB/edit_formatted_end",
                             "highlight/1MiB/edit_shown_middle", "highlight/1MiB/edit_shown_end"})
        benchmark::RegisterBenchmark(name, measure, workloads.at(name))->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
