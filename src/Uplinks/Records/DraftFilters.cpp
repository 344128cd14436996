/*
 * Maps draft type filters to and from their raw strings; the reverse lookup scans allTypes and
 * compares raw values exactly.
 */
#include "Uplinks/Records/DraftFilters.h"

#include <array>

namespace scrivo {

using Type = DraftFilterView::DraftTypeFilter;

static constexpr std::array allTypes{Type::draft, Type::published, Type::scheduled, Type::all};

std::string_view rawValue(Type type)
{
    switch (type) {
    case Type::draft:
        return "draft";
    case Type::published:
        return "published";
    case Type::scheduled:
        return "scheduled";
    case Type::all:
        break;
    }
    // All maps to the empty string, so only "" reads back as all.
    return "";
}

std::optional<Type> draftTypeFilterFromRawValue(std::string_view raw)
{
    for (const auto type : allTypes) {
        if (rawValue(type) == raw)
            return type;
    }
    return std::nullopt;
}

} // namespace scrivo
