#pragma once

#include "Uplinks/MarkdownText/MovingList.h"
#include "Uplinks/MarkdownText/Pcre2Pattern.h"

namespace scrivo {

struct SpanPlace {
    static qsizetype start(const Pcre2Pattern::Span &span) { return span.first; }
    static void move(Pcre2Pattern::Span &span, qsizetype by)
    {
        span.first += by;
        span.second += by;
    }
};

// A pattern's matches in a text, in order, kept through the text's edits
// (see MovingList).
class MovingSpans : public MovingList<Pcre2Pattern::Span, SpanPlace> {
public:
    using Span = Pcre2Pattern::Span;
    using MovingList::MovingList;

    // The match holding `offset` strictly inside it, if any.
    const Span *straddling(qsizetype offset, Span &holder) const;
};

} // namespace scrivo
