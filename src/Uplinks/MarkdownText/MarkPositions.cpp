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

void MarkPositions::reset(QStringView text)
{
    for (auto &list : positions_)
        list.clear();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (const auto mark = markOf(text[i].unicode()))
            positions_[int(*mark)].push_back(i);
}

void MarkPositions::edit(qsizetype position, qsizetype removed, QStringView inserted)
{
    const qsizetype delta = inserted.size() - removed;
    std::array<std::vector<qsizetype>, markCount> added;
    for (qsizetype i = 0; i < inserted.size(); ++i)
        if (const auto mark = markOf(inserted[i].unicode()))
            added[int(*mark)].push_back(position + i);
    for (int kind = 0; kind < markCount; ++kind) {
        std::vector<qsizetype> &list = positions_[kind];
        auto first = std::lower_bound(list.begin(), list.end(), position);
        auto last = std::lower_bound(first, list.end(), position + removed);
        for (auto it = last; it != list.end(); ++it)
            *it += delta;
        first = list.erase(first, last);
        list.insert(first, added[kind].begin(), added[kind].end());
    }
}

qsizetype MarkPositions::lastAtOrBefore(Mark kind, qsizetype at) const
{
    const std::vector<qsizetype> &list = positions_[int(kind)];
    auto it = std::upper_bound(list.begin(), list.end(), at);
    return it == list.begin() ? -1 : *(it - 1);
}

qsizetype MarkPositions::firstAtOrAfter(Mark kind, qsizetype at) const
{
    const std::vector<qsizetype> &list = positions_[int(kind)];
    auto it = std::lower_bound(list.begin(), list.end(), at);
    return it == list.end() ? -1 : *it;
}

} // namespace scrivo
