#pragma once

#include "Uplinks/MarkdownText/HighlightEngine.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextLayout>

#include <memory>
#include <utility>
#include <vector>

class QPlainTextEdit;

namespace scrivo {

// Shows the highlighter's style runs in a QPlainTextEdit. Every edit is handed
// to the engine, which restyles what the edit can reach, and only the blocks
// whose runs changed are re-formatted. Formats live in the blocks' layouts
// (QSyntaxHighlighter's way), not in the document, so styling never adds an
// undo step or a text change.
//
// The engine is handed in rather than made here so that this layer needs no
// link to the conversion library.
class MarkdownHighlightAdapter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    using Engine = std::unique_ptr<HighlightEngine>;

    MarkdownHighlightAdapter(QPlainTextEdit *editor, Engine engine);
    ~MarkdownHighlightAdapter() override;

    // A new engine (the editor font setting changed): re-style what differs.
    void setEngine(Engine engine);

    // A loaded text goes in between these two. A long one is styled by
    // `fresh` on a worker thread and its blocks formatted a slice at a time,
    // so that the window keeps answering while it opens; a short one is
    // styled on the spot, as any edit.
    void beginLoading();
    void endLoading(Engine fresh);
    // Whether a loaded text is still being styled.
    bool isStylingLoadedText() const { return deferred_ || nextBlock_ >= 0; }

    // The runs currently shown, over the editor text as `editorText` gives it
    // (a copy of both, whole).
    HighlightedText highlighted() const { return engine_->highlighted(); }

    // The editor's text as the engine sees it: blocks joined by line feeds,
    // U+2028 and non-breaking spaces kept (QTextDocument::toPlainText would
    // replace them and so move the line ends the patterns look for).
    static QString editorText(const QTextDocument *document);
    // The same text's [from, from + count) alone.
    static QString editorTextAt(const QTextDocument *document, qsizetype from, qsizetype count);

    // The format that shows `style` with `palette`'s colours.
    static QTextCharFormat formatFor(const HighlightStyle &style, const QPalette &palette);

protected:
    void highlightBlock(const QString &text) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onContentsChange(int position, int removed, int added);
    void reformatPendingBlocks();
    void restyleAll();
    struct Styling;
    void styleInBackground(std::shared_ptr<Styling> styling);
    void takeStyled(std::shared_ptr<Styling> styling, int generation);
    void formatSlice();
    // The formats of the block at `blockStart` whose text is `length` units long.
    QList<QTextLayout::FormatRange> formatRanges(qsizetype blockStart, qsizetype length);
    const QTextCharFormat &cachedFormat(const HighlightStyle &style);

    QPlainTextEdit *editor_;
    Engine engine_;
    // Blocks outside an edit whose runs changed with it, re-formatted once the
    // edit is complete.
    std::vector<int> pendingBlocks_;
    std::vector<std::pair<HighlightStyle, QTextCharFormat>> formats_;
    // A loaded text waits for its styling, and its blocks are left
    // unformatted; a styling started before the latest load (generation_)
    // is dropped.
    bool loading_ = false;
    bool deferred_ = false;
    int generation_ = 0;
    // The first block of a loaded text not formatted yet; -1 when none.
    int nextBlock_ = -1;
    // This adapter while it exists, for a styling that ends on the main
    // thread after it is gone; read and cleared on the main thread only.
    std::shared_ptr<MarkdownHighlightAdapter *> alive_ = std::make_shared<MarkdownHighlightAdapter *>(this);
};

} // namespace scrivo
