#pragma once

#include "Uplinks/Records/PlumewayDraft.h"

#include <string>
#include <string_view>
#include <vector>

namespace scrivo {

// A short fingerprint of a post's text as the service holds it: its title,
// subtitle and document. The service may spell the same document differently
// (key order, spacing), so the document is compared as JSON, not as text.
// Costs a parse of the document: called off the main thread, where the text
// was converted or the answer decoded.
std::string sentDigest(std::string_view title, std::string_view subtitle, std::string_view documentJson);
std::string sentDigest(const PlumewayDraftDetails &details);

// Whether `details` holds one of the texts behind `digests`.
bool holdsOneOf(const PlumewayDraftDetails &details, const std::vector<std::string> &digests);

} // namespace scrivo
