#pragma once

#include "Uplinks/Records/PlumewayDraft.h"

#include <cstdint>

namespace scrivo {

// How an editor's post and the service's records of it are put together, as
// pure functions over plain values. Only the fields the author edits take
// part (audience, title, subtitle, cover image, comment sort and permissions,
// welcome text, social title); the body travels as Markdown beside them.

// The blank draft of a new post by the author `authorID`.
PlumewayDraftDetails blankDraft(std::int64_t authorID);

// The author's text and settings of `details` as a post of their own, not
// yet on the service: what ties them to the post they came from is dropped.
PlumewayDraftDetails asNewPost(PlumewayDraftDetails details);

// `held` with the post's settings as `chosen` has them (audience, comment
// settings, lead image, social title and description, the e-mail flag): what
// the publish sheet chose, while title, subtitle and text stay the editor's.
PlumewayDraftDetails withSettingsOf(PlumewayDraftDetails held, const PlumewayDraftDetails &chosen);

// Whether the author-editable fields of `a` and `b` are the same.
bool sameEditableFields(const PlumewayDraftDetails &a, const PlumewayDraftDetails &b);

// A copy of `details` without its stored body. A save converts the body
// afresh from the Markdown and the saved state is compared by its editable
// fields only, so copying a long post's JSON on the main thread for every
// save would be pure cost. `details` is left as it was.
PlumewayDraftDetails withoutBody(PlumewayDraftDetails &details);

// What the editor holds once a save's answer has come: the answer, except
// where the author edited a field while the save was on its way (`held`
// differs from `sent` there), whose edit wins. For a create (`sent` has no
// id), the settings the create has no member for are kept as the author
// chose them, and `followUp` says that a save must send them right after.
struct MergedAnswer {
    PlumewayDraftDetails details;
    bool followUp = false;
};
MergedAnswer mergeSaveAnswer(const PlumewayDraftDetails &sent, const PlumewayDraftDetails &held,
                             PlumewayDraftDetails answer);

// What the editor holds once it takes the service's record of its post made
// elsewhere (the publish sheet): the record, except where the author changed
// a field here that the service does not have yet (`held` differs from
// `saved` there), which goes out with the next save.
PlumewayDraftDetails mergeServiceRecord(const PlumewayDraftDetails &held, const PlumewayDraftDetails &saved,
                                        PlumewayDraftDetails record);

} // namespace scrivo
