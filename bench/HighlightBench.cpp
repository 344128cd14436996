// Highlighting beside cmark's own parse of the same text, in the same run.
// Benchmarks named ".../peer_*" are the yardstick of their group; scripts/bench
// prints every other benchmark of the group as a multiple of it.
//
// Input: the CommonMark specification text, from the file named by
// SCRIVO_COMMONMARK_SPEC (scripts/bench provides it), and a text of 1 MiB made
// by repeating it.

#include "Platform/MarkdownHighlightAdapter.h"
#include "Uplinks/MarkdownTransformer.h"

#include <benchmark/benchmark.h>
#include <cmark.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <cstdio>
#include <cstdlib>

using namespace scrivo;

namespace {

QString specText()
{
    const char *path = std::getenv("SCRIVO_COMMONMARK_SPEC");
    QFile file(QString::fromLocal8Bit(path ? path : ""));
    if (!path || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "set SCRIVO_COMMONMARK_SPEC to the CommonMark specification text (spec.txt)\n");
        std::exit(2);
    }
    return QString::fromUtf8(file.readAll());
}

QString megabyteText(const QString &spec)
{
    QString text;
    while (text.toUtf8().size() < (1 << 20))
        text += spec;
    return text;
}

void cmarkParse(benchmark::State &state, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    for (auto _ : state) {
        cmark_node *document = cmark_parse_document(utf8.constData(), std::size_t(utf8.size()), CMARK_OPT_DEFAULT);
        benchmark::DoNotOptimize(document);
        cmark_node_free(document);
    }
    state.SetBytesProcessed(state.iterations() * utf8.size());
}

void engineFullPass(benchmark::State &state, const QString &text)
{
    for (auto _ : state) {
        HighlightedText result = MarkdownTransformer::highlightMarkdown(text, EditorFont::spectral);
        benchmark::DoNotOptimize(result.runs.data());
    }
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

// One typed character in the middle of a paragraph, shown: the document edit,
// the engine over the whole text, the re-format of the changed blocks and the
// repaint. Iterations alternate typing and deleting the character so that the
// document stays the same size.
void editShown(benchmark::State &state, const QString &text)
{
    QPlainTextEdit view;
    view.resize(900, 700);
    view.setPlainText(text);
    new MarkdownHighlightAdapter(&view, [](const QString &t) {
        return MarkdownTransformer::highlightMarkdown(t, EditorFont::spectral);
    });
    view.show();
    QCoreApplication::processEvents();

    QTextDocument *doc = view.document();
    QTextBlock block = doc->findBlockByNumber(doc->blockCount() / 2);
    while (block.isValid() && block.text().size() < 40)
        block = block.next();
    const int position = block.position() + block.text().size() / 2;
    view.setTextCursor(QTextCursor(block));
    view.centerCursor();
    QCoreApplication::processEvents();

    bool typed = false;
    for (auto _ : state) {
        QTextCursor cursor(doc);
        cursor.setPosition(position);
        if (typed)
            cursor.deleteChar();
        else
            cursor.insertText(QStringLiteral("x"));
        typed = !typed;
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QString spec = specText();
    const QString megabyte = megabyteText(spec);

    benchmark::RegisterBenchmark("highlight/spec/peer_cmark_parse", cmarkParse, spec)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("highlight/spec/engine_full_pass", engineFullPass, spec)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("highlight/1MiB/peer_cmark_parse", cmarkParse, megabyte)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("highlight/1MiB/engine_full_pass", engineFullPass, megabyte)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("highlight/1MiB/edit_shown", editShown, megabyte)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
