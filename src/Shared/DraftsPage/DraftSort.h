#pragma once

#include "Uplinks/Records/DraftFilters.h"
#include "Uplinks/Records/PlumewayDraft.h"

#include <vector>

namespace scrivo {

// Orders one page of rows for the list. The key is a date kept as the
// service's text: `draftUpdatedAt` for drafts, `postDate` for published posts,
// `scheduledAt` for scheduled ones, and for all kinds `postDate` or, without
// one, `draftUpdatedAt` (a published or scheduled row that lacks its date
// falls back to `draftUpdatedAt` too). Keys compare by the code points of their
// NFC form, never parsed. The sort is stable: equal keys keep the service's
// order in both directions, so descending is not the reverse of ascending.
std::vector<PlumewayDraft> sortDrafts(std::vector<PlumewayDraft> drafts, const DraftFilters &filters);

} // namespace scrivo
