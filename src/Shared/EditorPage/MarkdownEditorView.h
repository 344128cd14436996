#pragma once

#include "Model/TextChange.h"
#include "TextSettings/EditorFont.h"
#include "Uplinks/MarkdownText/FormattingEdit.h"
#include "Uplinks/MarkdownText/TextRange.h"

#include <QPlainTextEdit>

namespace scrivo {

class LineSpacingLayout;
class MarkdownHighlightAdapter;

// The editor's body text area: the Markdown with its highlighting in the
// chosen editor font, list continuation on Return, and the selection that
// the formatting commands work on.
//
// Every edit, typed or made by a command, is a cursor edit of the text the
// author sees, each one undo step, so undo, redo and input methods keep
// working and the cursor stays where the author put it. The view knows no
// store: it reports edits and selections by signal and takes the loaded text
// and the commands' edits by method.
class MarkdownEditorView final : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(scrivo::TextRange lastRange READ lastRange NOTIFY lastRangeChanged)
public:
    explicit MarkdownEditorView(QWidget *parent = nullptr);

    // The text as the highlighter and the converter see it (lines joined by
    // line feeds, line separators kept).
    QString markdown() const;
    // Puts a loaded text in, in place of the text and the undo history,
    // without reporting it as an edit; the cursor goes to the start.
    void setMarkdown(const QString &text);
    // Whether a loaded text is still going in or being styled, a slice at a
    // time (a long post), so that the window keeps answering meanwhile.
    bool isStylingLoadedText() const;

    EditorFont editorFont() const { return font_; }
    // Restyles the text for another editor font setting (its line spacing too).
    void setEditorFont(EditorFont font);

    // The current selection, as last reported.
    TextRange lastRange() const { return lastRange_; }
    // Selects `range`, clamped to the text.
    void setSelection(TextRange range);

    // Applies a formatting command's insertions as one undo step, then moves
    // the selection by the edit's offset so that it covers the same text. An
    // edit that inserts nothing moves nothing; a read-only view takes none.
    void applyEdit(const FormattingEdit &edit);

signals:
    // Once per change of the text by the author or a command: not for
    // highlighting, not for a loaded text. The change is in the units of
    // markdown(), of the text as it was before it (its inserted text as
    // markdown() gives it); `length` is the text's length after it. It may
    // cover more than the change made (restyled text comes as replaced by
    // itself), never less.
    void markdownEdited(const scrivo::TextChange &change, qsizetype length);
    void lastRangeChanged(scrivo::TextRange range);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onContentsChange(int position, int removed, int added);
    void insertLoadedSlice(int load);
    void updateLastRange();
    void insertLineBreakContinuingLists();
    void replaceText(QTextCursor &cursor, qsizetype from, const QString &before, const QString &after);

    LineSpacingLayout *layout_;
    MarkdownHighlightAdapter *adapter_;
    EditorFont font_ = EditorFont::spectral;
    TextRange lastRange_;
    bool loading_ = false;
    // A long loaded text goes in a slice at a time; until all of it is in,
    // the view takes no typing and reports the whole of it as its text.
    QString loadingText_;
    qsizetype loadedUpTo_ = 0;
    // The text's length as last reported (or loaded).
    qsizetype reportedLength_ = 0;
    int load_ = 0;
};

} // namespace scrivo

Q_DECLARE_METATYPE(scrivo::TextRange)
