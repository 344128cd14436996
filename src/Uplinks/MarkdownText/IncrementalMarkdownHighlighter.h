#pragma once

#include "TextSettings/EditorFont.h"
#include "Uplinks/MarkdownText/HighlightEngine.h"
#include "Uplinks/MarkdownText/MarkPositions.h"
#include "Uplinks/MarkdownText/MarkdownStylePasses.h"
#include "Uplinks/MarkdownText/MovingSpans.h"

#include <array>

namespace scrivo {

// The highlighter's result kept up to date through edits, at a cost that
// depends on the edited stretch rather than on the whole text: after an edit
// each pattern searches again only from where its earlier searches could have
// read the edited text, and only until its matches fall back in step with the
// ones it had (see MarkdownPatternReach.h). Only the stretch whose matches
// changed is styled again; the other runs are kept, moved by the edit.
//
// The result is always exactly MarkdownHighlighter::highlight of the current
// text. Texts holding an unpaired surrogate, and texts on which a search gave
// up, are styled from scratch on every edit.
class IncrementalMarkdownHighlighter final : public HighlightEngine {
public:
    explicit IncrementalMarkdownHighlighter(EditorFont font);

    const HighlightedText &restyle(const QString &text) override;
    TextSpan edit(qsizetype position, qsizetype removed, QStringView inserted) override;
    const HighlightedText &highlighted() const override { return result_; }
    void releaseThreadScratch() override;

private:
    void styleWholeText();

    EditorFont font_;
    HighlightedText result_;
    std::array<MovingSpans, markdownPatternCount> matches_;
    MarkPositions marks_;
    bool searchesComplete_ = true;
    qsizetype unpairedSurrogates_ = 0;
};

} // namespace scrivo
