#pragma once

#include <optional>
#include <string_view>

namespace scrivo {

// The small filter form is never shown; only its type enumeration is used.
struct DraftFilterView {
    enum class DraftTypeFilter { draft, published, scheduled, all };
};

std::string_view rawValue(DraftFilterView::DraftTypeFilter type);

// Exact match with a raw value ("draft", "published", "scheduled", "" for all).
std::optional<DraftFilterView::DraftTypeFilter> draftTypeFilterFromRawValue(std::string_view raw);

// What the drafts list asks for (`type`) and how the page orders it
// (`direction`, which never reaches the service).
struct DraftFilters {
    enum class Direction { asc, desc };

    DraftFilterView::DraftTypeFilter type = DraftFilterView::DraftTypeFilter::draft;
    Direction direction = Direction::desc;
};

} // namespace scrivo
