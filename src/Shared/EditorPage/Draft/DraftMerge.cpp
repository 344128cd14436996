#include "Shared/EditorPage/Draft/DraftMerge.h"

#include <tuple>
#include <utility>

namespace scrivo {

namespace {

using Details = PlumewayDraftDetails;

auto editableFields(const Details &d)
{
    return std::tie(d.audience, d.draftTitle, d.draftSubtitle, d.coverImage, d.defaultCommentSort,
                    d.writeCommentPermissions, d.welcomeDescription, d.socialTitle);
}

// Calls `f` with a pointer to each of the members above.
template <class F>
void forEachEditableField(F f)
{
    f(&Details::audience);
    f(&Details::draftTitle);
    f(&Details::draftSubtitle);
    f(&Details::coverImage);
    f(&Details::defaultCommentSort);
    f(&Details::writeCommentPermissions);
    f(&Details::welcomeDescription);
    f(&Details::socialTitle);
}

// Fields a save sends that the create body has no member for.
constexpr std::optional<std::string> Details::*notCreatedWith[] = {
    &Details::writeCommentPermissions, &Details::defaultCommentSort, &Details::coverImage,
    &Details::welcomeDescription, &Details::socialTitle};

} // namespace

Details blankDraft(std::int64_t authorID)
{
    Details blank;
    blank.id = -1;
    blank.uuid = "";
    blank.isPublished = false;
    blank.audience = "everyone";
    blank.draftTitle = "";
    blank.draftSubtitle = "";
    blank.draftAuthorID = authorID;
    blank.draftPodcastURL = "";
    blank.draftBody = "";
    blank.draftUpdatedAt = "";
    blank.shouldSendEmail = true;
    return blank;
}

Details withSettingsOf(Details held, const Details &chosen)
{
    held.audience = chosen.audience;
    held.coverImage = chosen.coverImage;
    held.defaultCommentSort = chosen.defaultCommentSort;
    held.writeCommentPermissions = chosen.writeCommentPermissions;
    held.welcomeDescription = chosen.welcomeDescription;
    held.socialTitle = chosen.socialTitle;
    held.shouldSendEmail = chosen.shouldSendEmail;
    return held;
}

Details asNewPost(Details details)
{
    const Details blank = blankDraft(details.draftAuthorID.value_or(-1));
    details.id = -1;
    details.uuid = blank.uuid;
    details.draftUpdatedAt = blank.draftUpdatedAt;
    details.isPublished = false;
    details.slug.reset();
    details.postDate.reset();
    return details;
}

bool sameEditableFields(const Details &a, const Details &b) { return editableFields(a) == editableFields(b); }

Details withoutBody(Details &details)
{
    // The body is set aside for the copy, not copied, and put back.
    std::string body = std::move(details.draftBody);
    Details copy = details;
    details.draftBody = std::move(body);
    return copy;
}

MergedAnswer mergeSaveAnswer(const Details &sent, const Details &held, Details answer)
{
    MergedAnswer merged{std::move(answer), false};
    if (sent.id == -1) {
        // The create had no member for these: keep what the author chose and
        // send it with a save right after.
        for (auto member : notCreatedWith) {
            if (sent.*member && sent.*member != merged.details.*member) {
                merged.details.*member = sent.*member;
                merged.followUp = true;
            }
        }
    }
    // The author's edits made while the save was under way win over its answer.
    forEachEditableField([&](auto member) {
        if (held.*member != sent.*member)
            merged.details.*member = held.*member;
    });
    return merged;
}

Details mergeServiceRecord(const Details &held, const Details &saved, Details record)
{
    // What the author changed here and the service does not have yet wins.
    forEachEditableField([&](auto member) {
        if (held.*member != saved.*member)
            record.*member = held.*member;
    });
    return record;
}

} // namespace scrivo
