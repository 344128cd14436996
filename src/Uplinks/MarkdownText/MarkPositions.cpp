/*
 * Keeps the offsets of backticks, underscores, brackets and closing angles in a text as one
 * ordered list per mark kind, through edits. reset scans the whole text once. edit scans only the
 * inserted units and splices their offsets in place of the marks in the removed stretch. The two
 * lookups find the nearest mark of one kind on either side of an offset.
 */
#include "Uplinks/MarkdownText/MarkPositions.h"

#include <algorithm>
#include <optional>
#include <vector>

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
    // Both brackets share one kind, so a lookup treats '[' and ']' alike.
    case u']':
        return Mark::bracket;
    case u'>':
        return Mark::closingAngle;
    default:
        return std::nullopt;
    }
}

} // namespace

void MarkPositions::reset(QStringView text)
{
    std::array<std::vector<qsizetype>, markCount> positions;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (const auto mark = markOf(text[i].unicode()))
            positions[int(*mark)].push_back(i);
    for (int k = 0; k < markCount; ++k)
        kinds_[k] = Kind(std::move(positions[k]));
}

void MarkPositions::edit(qsizetype position, qsizetype removed, QStringView inserted)
{
    const qsizetype delta = inserted.size() - removed;
    std::array<std::vector<qsizetype>, markCount> added;
    for (qsizetype i = 0; i < inserted.size(); ++i)
        if (const auto mark = markOf(inserted[i].unicode()))
            added[int(*mark)].push_back(position + i);
    // The marks in the edited stretch go; the edit's own take their place.
    for (int k = 0; k < markCount; ++k) {
        Kind &kind = kinds_[k];
        // Example: putting "a`" at 10 in place of 2 units drops marks at 10 and 11, adds a
        // backtick at 11, and moves later marks by 0.
        kind.splice(kind.firstStartingAt(position), kind.firstStartingAt(position + removed), added[k], delta);
    }
}

qsizetype MarkPositions::lastAtOrBefore(Mark mark, qsizetype at) const
{
    const Kind &kind = kinds_[int(mark)];
    const std::size_t after = kind.firstStartingAt(at + 1);
    // `after` counts the marks at or before `at`; zero means there is none, hence -1.
    return after == 0 ? -1 : kind.at(after - 1);
}

qsizetype MarkPositions::firstAtOrAfter(Mark mark, qsizetype at) const
{
    const Kind &kind = kinds_[int(mark)];
    const std::size_t found = kind.firstStartingAt(at);
    // A result equal to the size means every mark of this kind lies before `at`.
    return found == kind.size() ? -1 : kind.at(found);
}

} // namespace scrivo
