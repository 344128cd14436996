#pragma once

#include "Text/GapText.h"
#include "TextSettings/EditorFont.h"
#include "Uplinks/MarkdownText/HighlightEngine.h"
#include "Uplinks/MarkdownText/MarkPositions.h"
#include "Uplinks/MarkdownText/MarkdownStylePasses.h"
#include "Uplinks/MarkdownText/MovingRuns.h"
#include "Uplinks/MarkdownText/MovingSpans.h"

#include <array>

namespace scrivo {

// The highlighter's result kept up to date through edits, at a cost that
// depends on the edited stretch rather than on the whole text: after an edit
// each pattern searches again only from where its earlier searches could have
// read the edited text, and only until its matches fall back in step with the
// ones it had (see MarkdownPatternReach.h). Only the stretch whose matches
// changed is styled again; the other runs are kept, moved by the edit. The
// text keeps a gap at the edit, and the runs and matches after it owe the
// edit's move until they are read, so that neither is rewritten past the
// edited stretch.
//
// The result is always exactly MarkdownHighlighter::highlight of the current
// text. Texts holding an unpaired surrogate, and texts on which a search gave
// up, are styled from scratch on every edit.
class IncrementalMarkdownHighlighter final : public HighlightEngine {
public:
    explicit IncrementalMarkdownHighlighter(EditorFont font);

    void restyle(const QString &text) override;
    TextSpan edit(qsizetype position, qsizetype removed, QStringView inserted) override;
    qsizetype size() const override { return text_.size(); }
    std::span<const StyleRun> runsOver(qsizetype from, qsizetype to) override;
    bool holds(QStringView text) const override { return text_.equals(text); }
    HighlightedText highlighted() const override;
    void releaseThreadScratch() override;

private:
    void styleWholeText(QStringView text);

    EditorFont font_;
    double lineSpacing_;
    GapText text_;
    MovingRuns runs_;
    std::array<MovingSpans, markdownPatternCount> matches_;
    MarkPositions marks_;
    bool searchesComplete_ = true;
    qsizetype unpairedSurrogates_ = 0;
};

} // namespace scrivo
