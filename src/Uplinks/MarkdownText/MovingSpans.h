#pragma once

#include "Uplinks/MarkdownText/Pcre2Pattern.h"

#include <span>
#include <vector>

namespace scrivo {

// A pattern's matches in a text, in order, kept through the text's edits.
// An edit moves the matches after it; rather than rewriting every one of
// them at each key, the list keeps the move still owed by the matches from
// an index on and settles it only between that index and the next place it
// is asked about: typing in one place costs the matches around it, not the
// rest of a long post.
class MovingSpans {
public:
    using Span = Pcre2Pattern::Span;

    MovingSpans() = default;
    explicit MovingSpans(std::vector<Span> spans) : spans_(std::move(spans)) {}

    std::size_t size() const { return spans_.size(); }
    // The match at `i` where it lies now.
    Span at(std::size_t i) const
    {
        return i < from_ ? spans_[i] : Span{spans_[i].first + owed_, spans_[i].second + owed_};
    }
    // The index of the first match starting at or after `offset`.
    std::size_t firstStartingAt(qsizetype offset) const;
    // The match holding `offset` strictly inside it, if any.
    const Span *straddling(qsizetype offset, Span &holder) const;
    // Replaces the matches [first, last) with `replacement` (where they lie
    // now) and moves every later one by `delta`.
    void splice(std::size_t first, std::size_t last, const std::vector<Span> &replacement, qsizetype delta);
    // The matches [first, last) where they lie now, as one stretch of memory
    // (valid until the next change).
    std::span<const Span> settled(std::size_t first, std::size_t last);
    // All of them (as settled() over all).
    std::span<const Span> all() { return settled(0, spans_.size()); }

private:
    // Matches from `to` on owe the move, those before it hold it.
    void oweFrom(std::size_t to);

    std::vector<Span> spans_;
    std::size_t from_ = 0;
    qsizetype owed_ = 0;
};

} // namespace scrivo
