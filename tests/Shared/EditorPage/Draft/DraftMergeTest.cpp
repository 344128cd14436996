/*
 * Tests the pure merge rules for post details: which fields count as the author's edits, dropping
 * the body from a copy, and merging a save answer or a service record with what the author holds.
 * Each case starts from the same baseline post and describes every state as an optional edit
 * applied on top of it or of another state. The expected result is likewise an edit on top of the
 * answer or record. This keeps each case down to the few fields it is about.
 */
#include "Shared/EditorPage/Draft/DraftMerge.h"

#include <gtest/gtest.h>

#include <functional>

using namespace scrivo;

namespace {

using Details = PlumewayDraftDetails;
using Edit = std::function<void(Details &)>;

// Baseline post with every field a case may compare already set, so a case only has to name the
// fields it changes.
Details post(std::int64_t id)
{
    Details d;
    d.id = id;
    d.audience = "everyone";
    d.draftTitle = "Title";
    d.draftSubtitle = "Sub";
    d.draftUpdatedAt = "v1";
    d.draftBody = R"({"type":"doc"})";
    return d;
}

// Takes the details by value, so the state passed in stays untouched and states can be layered. A
// null edit returns the copy as it was, which is how "nothing" cases are written.
Details edited(Details d, const Edit &edit)
{
    if (edit)
        edit(d);
    return d;
}

} // namespace

// Body, version and slug changes still count as the same, so these cases pin which fields
// sameEditableFields leaves out of its comparison.
TEST(DraftMerge, OnlyTheFieldsTheAuthorEditsCount)
{
    struct Case {
        const char *name;
        Edit edit;
        bool same;
    };
    const Case cases[] = {
        {"nothing", nullptr, true},
        {"title", [](Details &d) { d.draftTitle = "Other"; }, false},
        {"subtitle", [](Details &d) { d.draftSubtitle = "Other"; }, false},
        {"audience", [](Details &d) { d.audience = "only_paid"; }, false},
        {"cover", [](Details &d) { d.coverImage = "https://img/a.png"; }, false},
        {"comment sort", [](Details &d) { d.defaultCommentSort = "newest_first"; }, false},
        {"comment permissions", [](Details &d) { d.writeCommentPermissions = "none"; }, false},
        {"welcome", [](Details &d) { d.welcomeDescription = "Hi"; }, false},
        {"social title", [](Details &d) { d.socialTitle = "Social"; }, false},
        {"body", [](Details &d) { d.draftBody = "{}"; }, true},
        {"version", [](Details &d) { d.draftUpdatedAt = "v2"; }, true},
        {"slug", [](Details &d) { d.slug = "title"; }, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sameEditableFields(post(7), edited(post(7), c.edit)), c.same) << c.name;
}

TEST(DraftMerge, ACopyWithoutBodyLeavesTheOriginalWhole)
{
    Details original = post(7);
    const Details copy = withoutBody(original);
    // withoutBody must not empty the body of the details it is given.
    EXPECT_EQ(original, post(7));
    EXPECT_TRUE(copy.draftBody.empty());
    // Putting the body back must give the original exactly, so the copy differs from it in the
    // body alone.
    EXPECT_EQ(edited(copy, [](Details &d) { d.draftBody = post(7).draftBody; }), original);
}

TEST(DraftMerge, ASaveAnswerKeepsWhatWasEditedMeanwhileAndTheSettingsACreateCannotCarry)
{
    struct Case {
        const char *name;
        std::int64_t sentID;
        Edit sentEdit;   // the author's state when the save left
        Edit heldEdit;   // ... and now, on top of it
        Edit answerEdit; // what the service did to what it got
        Edit expected;   // on top of the answer
        bool followUp;
    };
    // In the create case, sentID -1 stands for a post not yet on the service. The answer gives it
    // id 9 but has no cover or permissions, and the expected result puts both back and asks for a
    // follow-up save. A save of post 7 that loses its cover keeps the answer's value instead.
    const Case cases[] = {
        {"a plain save", 7, nullptr, nullptr, [](Details &d) { d.draftUpdatedAt = "v2"; }, nullptr, false},
        {"title typed meanwhile wins", 7, nullptr, [](Details &d) { d.draftTitle = "Typed"; },
         [](Details &d) { d.draftUpdatedAt = "v2"; }, [](Details &d) { d.draftTitle = "Typed"; }, false},
        {"a field not touched meanwhile comes from the answer", 7, nullptr, nullptr,
         [](Details &d) { d.draftSubtitle = "Trimmed"; }, nullptr, false},
        {"an edit back to what was sent before is not one", 7, [](Details &d) { d.socialTitle = "S"; },
         [](Details &d) { d.socialTitle = "S"; }, [](Details &d) { d.socialTitle = "Service"; }, nullptr, false},
        {"a create keeps the settings it had no member for", -1,
         [](Details &d) {
             d.coverImage = "https://img/c.png";
             d.writeCommentPermissions = "none";
         },
         nullptr,
         [](Details &d) {
             d.id = 9;
             d.coverImage.reset();
             d.writeCommentPermissions.reset();
         },
         [](Details &d) {
             d.coverImage = "https://img/c.png";
             d.writeCommentPermissions = "none";
         },
         true},
        {"a create with nothing beyond its members needs no follow-up", -1, nullptr, nullptr,
         [](Details &d) { d.id = 9; }, nullptr, false},
        {"a save does not put back settings the service changed", 7,
         [](Details &d) { d.coverImage = "https://img/c.png"; }, nullptr,
         [](Details &d) { d.coverImage.reset(); }, nullptr, false},
    };
    for (const auto &c : cases) {
        // Held and answer both build on what was sent, so each differs from it only by its own
        // edit.
        const Details sent = edited(post(c.sentID), c.sentEdit);
        const Details held = edited(sent, c.heldEdit);
        const Details answer = edited(sent, c.answerEdit);
        // merged.details is compared with the answer plus the expected edit, and merged.followUp
        // with the case's flag.
        const auto merged = mergeSaveAnswer(sent, held, answer);
        EXPECT_EQ(merged.details, edited(answer, c.expected)) << c.name;
        EXPECT_EQ(merged.followUp, c.followUp) << c.name;
    }
}

TEST(DraftMerge, AServiceRecordKeepsOnlyWhatTheServiceDoesNotHaveYet)
{
    struct Case {
        const char *name;
        Edit heldEdit;   // on top of what the service holds
        Edit recordEdit; // the record made elsewhere, on top of the same
        Edit expected;   // on top of the record
    };
    const Case cases[] = {
        {"nothing unsaved: the record", nullptr, [](Details &d) { d.audience = "only_paid"; }, nullptr},
        {"an unsaved title stays", [](Details &d) { d.draftTitle = "Mine"; },
         [](Details &d) { d.audience = "only_paid"; }, [](Details &d) { d.draftTitle = "Mine"; }},
        {"an unsaved setting wins over the record's", [](Details &d) { d.welcomeDescription = "Mine"; },
         [](Details &d) { d.welcomeDescription = "Theirs"; }, [](Details &d) { d.welcomeDescription = "Mine"; }},
        {"fields the author does not edit come from the record", [](Details &d) { d.slug = "old"; },
         [](Details &d) { d.slug = "new"; }, nullptr},
    };
    for (const auto &c : cases) {
        // Saved is what the service held when the author's copy was last in step with it, and held
        // and record are each one edit away from it.
        const Details saved = post(7);
        const Details record = edited(saved, c.recordEdit);
        // The expected result is the record plus those held edits that differ from saved. A
        // changed slug still yields the record, since the slug is not an author-edited field.
        EXPECT_EQ(mergeServiceRecord(edited(saved, c.heldEdit), saved, record), edited(record, c.expected)) << c.name;
    }
}
