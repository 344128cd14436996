#include "Uplinks/MarkdownText/MarkPositions.h"

#include <algorithm>
#include <optional>

namespace scrivo {

namespace {

std::optional<Mark> markOf(char16_t c)
{
    switch (c) {
    case u'`':
        return Mark::backtick;
    case u'_':
        return Mark::underscore;
    case u'[':
    case u']':
        return Mark::bracket;
    case u'>':
        return Mark::closingAngle;
    default:
        return std::nullopt;
    }
}

} // namespace

std::size_t MarkPositions::Kind::firstAtOrAfter(qsizetype offset) const
{
    // The true positions rise as the stored ones do: a search over indices.
    std::size_t low = 0;
    std::size_t high = positions.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (at(middle) < offset)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void MarkPositions::Kind::oweFrom(std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        positions[i] += owed;
    for (std::size_t i = to; i < from; ++i)
        positions[i] -= owed;
    from = to;
}

void MarkPositions::reset(QStringView text)
{
    for (Kind &kind : kinds_)
        kind = Kind{};
    for (qsizetype i = 0; i < text.size(); ++i)
        if (const auto mark = markOf(text[i].unicode()))
            kinds_[int(*mark)].positions.push_back(i);
}

void MarkPositions::edit(qsizetype position, qsizetype removed, QStringView inserted)
{
    const qsizetype delta = inserted.size() - removed;
    std::array<std::vector<qsizetype>, markCount> added;
    for (qsizetype i = 0; i < inserted.size(); ++i)
        if (const auto mark = markOf(inserted[i].unicode()))
            added[int(*mark)].push_back(position + i);
    for (int k = 0; k < markCount; ++k) {
        Kind &kind = kinds_[k];
        const std::size_t first = kind.firstAtOrAfter(position);
        const std::size_t last = kind.firstAtOrAfter(position + removed);
        // Those before the edit hold their true positions, those after it
        // owe this edit's move too.
        kind.oweFrom(last);
        kind.owed += delta;
        // Those in between go; the edit's own are stored as they are, true.
        std::vector<qsizetype> &list = kind.positions;
        const auto at = list.erase(list.begin() + std::ptrdiff_t(first), list.begin() + std::ptrdiff_t(last));
        list.insert(at, added[k].begin(), added[k].end());
        kind.from = first + added[k].size();
    }
}

qsizetype MarkPositions::lastAtOrBefore(Mark mark, qsizetype at) const
{
    const Kind &kind = kinds_[int(mark)];
    const std::size_t after = kind.firstAtOrAfter(at + 1);
    return after == 0 ? -1 : kind.at(after - 1);
}

qsizetype MarkPositions::firstAtOrAfter(Mark mark, qsizetype at) const
{
    const Kind &kind = kinds_[int(mark)];
    const std::size_t found = kind.firstAtOrAfter(at);
    return found == kind.positions.size() ? -1 : kind.at(found);
}

} // namespace scrivo
