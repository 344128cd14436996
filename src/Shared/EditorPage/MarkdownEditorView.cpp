#include "Shared/EditorPage/MarkdownEditorView.h"

#include "Platform/LineSpacingLayout.h"
#include "Platform/MarkdownHighlightAdapter.h"
#include "Shared/State/FormatCommands.h"
#include "Uplinks/MarkdownText/IncrementalMarkdownHighlighter.h"
#include "Uplinks/MarkdownText/ListContinuation.h"
#include "Uplinks/MarkdownText/MarkdownStylePasses.h"

#include <QFontDatabase>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>

namespace scrivo {

namespace {

MarkdownHighlightAdapter::Engine engineFor(EditorFont font)
{
    return std::make_unique<IncrementalMarkdownHighlighter>(font);
}

bool isPlainReturn(const QKeyEvent *event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    return returnKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Shift+Return: the text edit would put a line separator (U+2028) there, a
// line break on screen that the saved post does not have.
bool isShiftReturn(const QKeyEvent *event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    return returnKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

} // namespace

MarkdownEditorView::MarkdownEditorView(QWidget *parent) : QPlainTextEdit(parent)
{
    auto *doc = new QTextDocument(this);
    layout_ = new LineSpacingLayout(doc);
    doc->setDocumentLayout(layout_);
    setDocument(doc);
    QFont base = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    base.setPixelSize(14);
    setFont(base);
    layout_->setLineSpacing(lineSpacingFor(font_));
    adapter_ = new MarkdownHighlightAdapter(this, engineFor(font_));

    connect(doc, &QTextDocument::contentsChange, this, &MarkdownEditorView::onContentsChange);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &MarkdownEditorView::updateLastRange);
    connect(this, &QPlainTextEdit::selectionChanged, this, &MarkdownEditorView::updateLastRange);
}

QString MarkdownEditorView::markdown() const
{
    return loadingText_.isNull() ? MarkdownHighlightAdapter::editorText(document()) : loadingText_;
}

void MarkdownEditorView::setMarkdown(const QString &text)
{
    loading_ = true;
    adapter_->beginLoading();
    // A 1 MB text takes the document over 100 ms to take in one piece.
    constexpr qsizetype slicedFrom = 128 * 1024;
    ++load_;
    loadingText_ = QString();
    document()->setUndoRedoEnabled(true);
    if (text.size() <= slicedFrom) {
        setPlainText(text);
        reportedLength_ = document()->characterCount() - 1;
        adapter_->endLoading(engineFor(font_));
        loading_ = false;
        updateLastRange();
        return;
    }
    loadingText_ = text;
    loadedUpTo_ = 0;
    setPlainText(QString());
    document()->setUndoRedoEnabled(false);
    insertLoadedSlice(load_);
}

void MarkdownEditorView::insertLoadedSlice(int load)
{
    if (load != load_ || loadingText_.isNull())
        return;
    constexpr qsizetype piece = 32 * 1024;
    constexpr qint64 sliceMs = 12;
    QElapsedTimer clock;
    clock.start();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    // Nobody follows the text's changes while it goes in (it is styled as a
    // whole at the end), and the highlighter would give every block of it a
    // layout of its own, blank lines too.
    {
        const QSignalBlocker quiet(document());
        while (loadedUpTo_ < loadingText_.size() && clock.elapsed() < sliceMs) {
            // Pieces end at a line feed, so no line or character is split.
            const qsizetype feed = loadingText_.indexOf(u'\n', std::min(loadedUpTo_ + piece, loadingText_.size()));
            const qsizetype to = feed < 0 ? loadingText_.size() : feed + 1;
            end.insertText(loadingText_.mid(loadedUpTo_, to - loadedUpTo_));
            loadedUpTo_ = to;
        }
    }
    if (loadedUpTo_ < loadingText_.size()) {
        QTimer::singleShot(0, this, [this, load] { insertLoadedSlice(load); });
        return;
    }
    loadingText_ = QString();
    reportedLength_ = document()->characterCount() - 1;
    // A loaded text starts a new undo history.
    document()->setUndoRedoEnabled(true);
    adapter_->endLoading(engineFor(font_));
    loading_ = false;
    moveCursor(QTextCursor::Start);
    updateLastRange();
}

bool MarkdownEditorView::isStylingLoadedText() const
{
    return !loadingText_.isNull() || adapter_->isStylingLoadedText();
}

void MarkdownEditorView::setEditorFont(EditorFont font)
{
    if (font == font_)
        return;
    font_ = font;
    adapter_->setEngine(engineFor(font));
    layout_->setLineSpacing(lineSpacingFor(font));
}

void MarkdownEditorView::setSelection(TextRange range)
{
    const qsizetype size = document()->characterCount() - 1;
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, size);
    const qsizetype end = std::clamp<qsizetype>(range.end(), location, size);
    QTextCursor cursor = textCursor();
    cursor.setPosition(int(location));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void MarkdownEditorView::applyEdit(const FormattingEdit &edit)
{
    // A read-only text (one still loading) takes no command either.
    if (edit.insertions.empty() || isReadOnly() || !loadingText_.isNull())
        return;
    const TextRange before = lastRange_;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (const TextInsertion &insertion : edit.insertions) {
        cursor.setPosition(int(insertion.position));
        cursor.insertText(insertion.text);
    }
    cursor.endEditBlock();
    setSelection({before.location + edit.positionOffset, before.length});
    ensureCursorVisible();
}

bool MarkdownEditorView::event(QEvent *event)
{
    // Nothing is typed into a text that is still going in.
    if (!loadingText_.isNull()) {
        switch (event->type()) {
        case QEvent::KeyPress: case QEvent::InputMethod: case QEvent::Drop: case QEvent::DragMove:
        case QEvent::DragEnter: case QEvent::ContextMenu:
            event->ignore();
            return true;
        default:
            break;
        }
    }
    // The text edit claims some of the format commands' keys for itself
    // (Ctrl+K deletes to the end of the line); the commands come first.
    if (event->type() == QEvent::ShortcutOverride && isFormatShortcut(*static_cast<QKeyEvent *>(event))) {
        event->ignore();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void MarkdownEditorView::keyPressEvent(QKeyEvent *event)
{
    if (!isReadOnly() && isPlainReturn(event)) {
        insertLineBreakContinuingLists();
        event->accept();
        return;
    }
    if (!isReadOnly() && isShiftReturn(event)) {
        // A hard line break, as the saved post will hold it: Markdown's
        // backslash at the end of the line, then a new line of the same
        // paragraph (no list item is continued).
        textCursor().insertText(QStringLiteral("\\\n"));
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MarkdownEditorView::insertLineBreakContinuingLists()
{
    const QString lineFeed = QStringLiteral("\n");
    QTextCursor cursor = textCursor();
    // The line break and what the list continuation makes of it are one step
    // for undo, one change for the listeners.
    cursor.beginEditBlock();
    cursor.insertText(lineFeed);
    // The continuations look back over the ended line and the lines of its
    // item before it (those ending in a hard break), never further: only
    // that stretch is read, so Return costs the same in a long post.
    const qsizetype end = cursor.position();
    QTextBlock first = document()->findBlock(int(end)).previous();
    while (first.previous().isValid() && endsWithHardBreak(first.previous().text() + u'\n'))
        first = first.previous();
    const qsizetype from = first.isValid() ? first.position() : end;
    const QString typed = MarkdownHighlightAdapter::editorTextAt(document(), from, end - from);
    const ContinuedText bulleted = continueBulletedList(typed, {end - from, 0}, lineFeed);
    const ContinuedText continued = continueNumberedList(bulleted.text, bulleted.selection, lineFeed);
    if (continued.text != typed)
        replaceText(cursor, from, typed, continued.text);
    cursor.endEditBlock();
    setTextCursor(cursor);
    setSelection({from + continued.selection.location, continued.selection.length});
    ensureCursorVisible();
}

// Replaces the one stretch in which `before` and `after`, the text from
// `from` on, differ.
void MarkdownEditorView::replaceText(QTextCursor &cursor, qsizetype from, const QString &before, const QString &after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    cursor.setPosition(int(from + prefix));
    cursor.setPosition(int(from + before.size() - suffix), QTextCursor::KeepAnchor);
    cursor.insertText(after.mid(prefix, after.size() - suffix - prefix));
}

void MarkdownEditorView::onContentsChange(int position, int removed, int added)
{
    if (loading_ || (removed == 0 && added == 0))
        return;
    // Only the changed stretch is read: a key in a long post costs what it
    // weighs. The counts a document reports may include its final block
    // separator; clamped to the texts, and the units replaced taken from the
    // change in length, they describe the edit (a range too wide only means
    // more is compared by those who apply it).
    QTextDocument *doc = document();
    const qsizetype oldLength = reportedLength_;
    const qsizetype newLength = doc->characterCount() - 1;
    reportedLength_ = newLength;
    const qsizetype from = std::clamp<qsizetype>(position, 0, std::min(oldLength, newLength));
    const qsizetype inserted = std::clamp<qsizetype>(added, 0, newLength - from);
    const qsizetype replaced = inserted - (newLength - oldLength);
    TextChange change;
    if (replaced < 0 || from + replaced > oldLength)
        change = {0, oldLength, MarkdownHighlightAdapter::editorText(doc)};
    else
        change = {from, replaced, MarkdownHighlightAdapter::editorTextAt(doc, from, inserted)};
    // Only the length: the post itself does not belong in a log.
    std::printf("self text %lld\n", static_cast<long long>(newLength));
    emit markdownEdited(change, newLength);
}

void MarkdownEditorView::updateLastRange()
{
    const QTextCursor cursor = textCursor();
    const TextRange range{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    if (range == lastRange_)
        return;
    lastRange_ = range;
    emit lastRangeChanged(range);
}

} // namespace scrivo
