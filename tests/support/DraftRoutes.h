#pragma once

#include "support/FakeService.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace scrivo::testing {

// A row of the drafts list as the service sends it, with every member set.
nlohmann::json sampleDraftRow(std::int64_t id);

// A full draft as the service sends it; the body is a document with one
// paragraph.
nlohmann::json sampleDraftDetails(std::int64_t id);

// A moment as the service keeps and answers it: UTC with milliseconds and
// "Z" ("2024-05-01T09:00:00.000Z"), whatever ISO 8601 spelling was sent
// (the program sends whole seconds). Anything else is kept as sent.
nlohmann::json serviceMoment(const nlohmann::json &sent);

// The service's draft routes on `fake` (the publication's subdomain is not
// checked; the tests look at the recorded requests):
//   GET    /api/v1/drafts               200, three rows (ids 11, 12, 13)
//   POST   /api/v1/drafts               201, a new draft (id 500) carrying the
//                                       posted draft_title, draft_subtitle,
//                                       draft_body and audience
//   GET    /api/v1/drafts/<id>          200, that draft
//   PUT    /api/v1/drafts/<id>          200, that draft with the sent members
//   DELETE /api/v1/drafts/<id>          204, no body
//   POST   /api/v1/drafts/<id>/email       200 {"count":1}
//   POST   /api/v1/drafts/<id>/reset-uuid  200 {"uuid":"new-uuid-<id>"}
//   POST   /api/v1/drafts/<id>/publish     200, the draft, published
//   POST   /api/v1/drafts/<id>/schedule    200, the draft with the sent post_date
//                                          in the service's form (serviceMoment)
// Tests override single routes with fake.on() afterwards (the last added wins).
void addDraftRoutes(FakeService &fake);

} // namespace scrivo::testing
