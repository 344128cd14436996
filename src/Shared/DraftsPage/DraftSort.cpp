/*
 * Sorts drafts by a text timestamp that the type filter chooses, comparing strings rather than
 * parsed dates. Keys are computed once, an index order is stable-sorted over them so that equal
 * keys keep their incoming order, and the drafts are then moved out in that order.
 */
#include "Shared/DraftsPage/DraftSort.h"

#include <QString>

#include <algorithm>
#include <numeric>
#include <string>

namespace scrivo {

namespace {

using Type = DraftFilterView::DraftTypeFilter;

const std::string &sortKey(const PlumewayDraft &draft, Type type)
{
    switch (type) {
    case Type::draft:
        return draft.draftUpdatedAt;
    case Type::published:
    case Type::all:
        // Drafts never posted fall back to their update time; scheduled times fall back the same
        // way.
        return draft.postDate ? *draft.postDate : draft.draftUpdatedAt;
    case Type::scheduled:
        return draft.scheduledAt ? *draft.scheduledAt : draft.draftUpdatedAt;
    }
    return draft.draftUpdatedAt;
}

// UTF-8 of the NFC form: comparing its bytes without sign is comparing code
// points, also above U+FFFF where UTF-16 order would differ.
std::string comparableKey(const std::string &key)
{
    const bool ascii = std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Pure ASCII is already in NFC, so it skips the QString round trip.
    if (ascii)
        return key;
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

} // namespace

std::vector<PlumewayDraft> sortDrafts(std::vector<PlumewayDraft> drafts, const DraftFilters &filters)
{
    std::vector<std::string> keys;
    keys.reserve(drafts.size());
    for (const auto &draft : drafts)
        keys.push_back(comparableKey(sortKey(draft, filters.type)));

    std::vector<std::size_t> order(drafts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // std::string compares its chars as unsigned, like memcmp.
    const bool ascending = filters.direction == DraftFilters::Direction::asc;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Descending swaps the arguments instead of negating, which keeps a strict ordering and
        // leaves ties in their incoming order.
        return ascending ? keys[a] < keys[b] : keys[b] < keys[a];
    });

    std::vector<PlumewayDraft> sorted;
    sorted.reserve(drafts.size());
    for (std::size_t index : order)
        sorted.push_back(std::move(drafts[index]));
    return sorted;
}

} // namespace scrivo
