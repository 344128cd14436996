#include "Uplinks/MarkdownText/MovingSpans.h"

#include <algorithm>

namespace scrivo {

std::size_t MovingSpans::firstStartingAt(qsizetype offset) const
{
    // The starts rise whether the move is owed or not: a search over indices.
    std::size_t low = 0;
    std::size_t high = spans_.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (at(middle).first < offset)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

const MovingSpans::Span *MovingSpans::straddling(qsizetype offset, Span &holder) const
{
    // The last match starting at or before `offset`.
    const std::size_t after = firstStartingAt(offset + 1);
    if (after == 0)
        return nullptr;
    holder = at(after - 1);
    return holder.first < offset && offset < holder.second ? &holder : nullptr;
}

void MovingSpans::oweFrom(std::size_t to)
{
    for (std::size_t i = from_; i < to; ++i) {
        spans_[i].first += owed_;
        spans_[i].second += owed_;
    }
    for (std::size_t i = to; i < from_; ++i) {
        spans_[i].first -= owed_;
        spans_[i].second -= owed_;
    }
    from_ = to;
}

void MovingSpans::splice(std::size_t first, std::size_t last, const std::vector<Span> &replacement, qsizetype delta)
{
    oweFrom(last);
    owed_ += delta;
    const std::size_t count = last - first;
    if (replacement.size() > count)
        spans_.insert(spans_.begin() + std::ptrdiff_t(last), replacement.size() - count, Span{});
    else if (replacement.size() < count)
        spans_.erase(spans_.begin() + std::ptrdiff_t(first + replacement.size()), spans_.begin() + std::ptrdiff_t(last));
    std::copy(replacement.begin(), replacement.end(), spans_.begin() + std::ptrdiff_t(first));
    from_ = first + replacement.size();
}

std::span<const MovingSpans::Span> MovingSpans::settled(std::size_t first, std::size_t last)
{
    if (from_ < last)
        oweFrom(last);
    return std::span<const Span>(spans_).subspan(first, last - first);
}

} // namespace scrivo
