#pragma once

#include "Uplinks/MarkdownText/HighlightedText.h"

#include <QStringView>

#include <span>

namespace scrivo {

// A stretch [start, end) of UTF-16 units.
struct TextSpan {
    qsizetype start = 0;
    qsizetype end = 0;

    bool isEmpty() const { return end <= start; }
    bool operator==(const TextSpan &) const = default;
};

// A highlighter that follows a text through its edits, for the editor's
// adapter. Header-only, like HighlightedText, so that the platform layer can
// drive one without linking the conversion library.
class HighlightEngine {
public:
    virtual ~HighlightEngine() = default;

    // Styles `text` from scratch.
    virtual void restyle(const QString &text) = 0;

    // Replaces the `removed` units at `position` of the current text with
    // `inserted` and returns the stretch of the new text holding every unit
    // whose style differs from before, the inserted ones included.
    virtual TextSpan edit(qsizetype position, qsizetype removed, QStringView inserted) = 0;

    // The length of the current text.
    virtual qsizetype size() const = 0;
    // The runs holding the units of [from, to) of the current text, in
    // order, valid until the next call that is not const. What follows the
    // typing reads the runs this way: it costs the runs read, not the text.
    virtual std::span<const StyleRun> runsOver(qsizetype from, qsizetype to) = 0;

    // Whether the current text is `text` (compared without a copy).
    virtual bool holds(QStringView text) const = 0;
    // A copy of the current text and its runs, for the rare reader of the
    // whole (a new font, a test): always exactly what a full pass over the
    // text gives.
    virtual HighlightedText highlighted() const = 0;

    // Gives back what styling keeps on the calling thread for its next call
    // (buffers as long as the longest text styled there): for a thread that
    // styles a whole text now and then rather than following the typing.
    virtual void releaseThreadScratch() {}
};

} // namespace scrivo
