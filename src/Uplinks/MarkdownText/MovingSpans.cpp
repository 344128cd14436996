#include "Uplinks/MarkdownText/MovingSpans.h"

namespace scrivo {

const MovingSpans::Span *MovingSpans::straddling(qsizetype offset, Span &holder) const
{
    // The last match starting at or before `offset`.
    const std::size_t after = firstStartingAt(offset + 1);
    if (after == 0)
        return nullptr;
    holder = at(after - 1);
    return holder.first < offset && offset < holder.second ? &holder : nullptr;
}

} // namespace scrivo
