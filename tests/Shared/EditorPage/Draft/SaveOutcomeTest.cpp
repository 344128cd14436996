/*
 * Checks the pure rules that turn one save attempt's result into a decision: how long to wait
 * before the next try, which HTTP status a rejected request carries, how a failure is worded and
 * whether retrying can still help, whether a service answer belongs to the post that was sent,
 * whether a version was written by another program, and what text the author can copy. Each test
 * walks a table of inputs against expected outputs, so a new rule is one more row.
 */
#include "Shared/EditorPage/Draft/SaveOutcome.h"

#include <gtest/gtest.h>

using namespace scrivo;
using namespace std::chrono_literals;

TEST(SaveOutcome, RetriesWaitThreeSecondsThenTwiceAsLongUpToAMinute)
{
    // The wait starts at 3 s and doubles with each failure in a row, then is held at 60 s. For
    // example, failure 5 gives 3·2⁴ = 48 s, and failure 6 would give 96 s but is held to 60 s. A
    // very large count such as 1000 still yields the cap.
    const std::vector<std::pair<int, std::chrono::seconds>> cases{
        {1, 3s}, {2, 6s}, {3, 12s}, {4, 24s}, {5, 48s}, {6, 60s}, {7, 60s}, {1000, 60s}};
    for (const auto &[failures, wait] : cases)
        EXPECT_EQ(retryDelay(failures), wait) << failures;
}

TEST(SaveOutcome, TheStatusOfARejectedRequestIsReadFromItsMessage)
{
    // A status is read only from a ScrivoError whose message starts with exactly three digits that
    // make a number of at least 100. Four digits, a number below 100, a non-digit among the three,
    // or a platform error all give no status.
    const std::vector<std::pair<Error, std::optional<int>>> cases{
        {ScrivoError{"503 Could not save draft"}, 503},
        {ScrivoError{"404 Could not save draft"}, 404},
        {ScrivoError{"Could not save draft"}, std::nullopt},
        {ScrivoError{"5034 Could not save draft"}, std::nullopt},
        {ScrivoError{"099 Too low"}, std::nullopt},
        {ScrivoError{"50x Could not"}, std::nullopt},
        {PlatformError{"curl", 7, "Couldn't connect to server"}, std::nullopt},
    };
    for (const auto &[error, status] : cases)
        EXPECT_EQ(httpStatusOf(error), status) << messageOf(error);
}

TEST(SaveOutcome, FailuresAreSaidInWordsAndRefusedForGoodOnlyWhenTryingAgainCannotHelp)
{
    // conversionFailed and refusedBefore go to the judge beside the error; forGood and reason are
    // what it must return.
    struct Case {
        Error error;
        bool conversionFailed;
        bool refusedBefore;
        bool forGood;
        const char *reason;
    };
    // Rows to note: 404 and a failed conversion are final at once. 403 is final only when the same
    // refusal came before, while 500 stays retryable even then. 502, 503 and 504 read as
    // unavailable, but 500 and 507 read as failed. A connection message is capitalised and given a
    // single closing period. A data-format error is worded without its own message.
    const Case cases[] = {
        {ScrivoError{"503 Could not save draft"}, false, false, false, "The service is not available (503)."},
        {ScrivoError{"500 Could not create draft"}, false, true, false, "The service failed (500)."},
        {ScrivoError{"502 Could not save draft"}, false, false, false, "The service is not available (502)."},
        {ScrivoError{"504 Could not save draft"}, false, false, false, "The service is not available (504)."},
        {ScrivoError{"507 Could not save draft"}, false, false, false, "The service failed (507)."},
        {ScrivoError{"404 Could not save draft"}, false, false, true, "The service no longer has this post (404)."},
        {ScrivoError{"403 Could not save draft"}, false, false, false,
         "The service refused the save (403); the session may have ended."},
        {ScrivoError{"403 Could not save draft"}, false, true, true,
         "The service refused the save (403); the session may have ended."},
        {ScrivoError{"400 Could not save draft"}, false, false, false, "The service refused the save (400)."},
        {PlatformError{"curl", 7, "Couldn't connect to server"}, false, false, false,
         "No connection to the service: Couldn't connect to server."},
        {PlatformError{"curl", 18, "The connection to the service broke off before its answer was complete."}, false,
         false, false, "No connection to the service: The connection to the service broke off before its answer was complete."},
        {PlatformError{"curl", 6, "could not resolve host"}, false, false, false,
         "No connection to the service: Could not resolve host."},
        {PlatformError{"json", 0, "The data could not be read because it is not in the correct format."}, false, false,
         false, "The service answered with something this program could not read."},
        {ScrivoError{"The post is nested too deeply"}, true, false, true,
         "The text is past what a post can hold (The post is nested too deeply)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(messageOf(c.error));
        const auto judged = judgeSaveFailure(c.error, c.conversionFailed, c.refusedBefore);
        EXPECT_EQ(judged.forGood, c.forGood);
        EXPECT_EQ(judged.reason.toStdString(), c.reason);
    }
}

TEST(SaveOutcome, AnAnswerIsTakenOnlyWhenItIsThePostThatWasSent)
{
    // Builds answers that differ only in id, title and subtitle, the fields these cases vary; an
    // id of -1 marks a post the service has not created yet, as in the create rows.
    auto draft = [](std::int64_t id, const char *title, const char *subtitle = "") {
        PlumewayDraftDetails d;
        d.id = id;
        d.draftTitle = title;
        d.draftSubtitle = subtitle;
        return d;
    };
    struct Case {
        const char *name;
        PlumewayDraftDetails sent;
        std::int64_t held;
        PlumewayDraftDetails answer;
        bool accepted;
    };
    // held is the id the editor holds when the answer comes. An answer to a save must carry that
    // same id, though its title may differ. An answer to a create needs a new id with the sent
    // title and subtitle. Once a created id is held, a second create answer with another id is
    // turned away.
    const Case cases[] = {
        {"save answered with its post", draft(7, "Mine"), 7, draft(7, "Mine"), true},
        {"save answered with its post, title changed there", draft(7, "Mine"), 7, draft(7, "Other"), true},
        {"save answered with another post", draft(7, "Mine"), 7, draft(8, "Mine"), false},
        {"create answered with a new post", draft(-1, "New", "Sub"), -1, draft(500, "New", "Sub"), true},
        {"create answered with an existing post", draft(-1, "New"), -1, draft(8, "Draft 8"), false},
        {"create answered with another subtitle", draft(-1, "New", "Sub"), -1, draft(501, "New", "Other"), false},
        {"create answered without an id", draft(-1, "New"), -1, draft(-1, "New"), false},
        {"second create answer", draft(-1, "New"), 500, draft(501, "New"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto check = checkSaveAnswer(c.sent, c.held, c.answer);
        EXPECT_EQ(check.accepted, c.accepted);
        // A reason is given exactly when the answer is rejected.
        EXPECT_EQ(check.reason.isEmpty(), c.accepted);
    }
}

TEST(SaveOutcome, AVersionNotSeenHereWasWrittenElsewhere)
{
    // A version counts as written elsewhere when it is missing from the versions this program saw,
    // so an empty list makes any version foreign; an empty version is not counted as foreign.
    const std::vector<std::string> seen{"2024-05-01T09:00:00.000Z", "2024-05-01T09:00:05.000Z"};
    EXPECT_FALSE(writtenElsewhere("2024-05-01T09:00:00.000Z", seen));
    EXPECT_FALSE(writtenElsewhere("2024-05-01T09:00:05.000Z", seen));
    EXPECT_TRUE(writtenElsewhere("2024-05-01T09:00:07.000Z", seen));
    EXPECT_TRUE(writtenElsewhere("2024-05-01T09:00:07.000Z", {}));
    EXPECT_FALSE(writtenElsewhere("", seen));
}

TEST(SaveOutcome, CopiedTextHoldsTheFieldsThatAreThere)
{
    // Non-empty fields are joined by one blank line in title, subtitle, body order. A body's own
    // trailing newline is kept, and absent fields leave no separators behind.
    EXPECT_EQ(copyableText("Title", "Sub", "Body\n"), "Title\n\nSub\n\nBody\n");
    EXPECT_EQ(copyableText("", "", "Body"), "Body");
    EXPECT_EQ(copyableText("Title", "", ""), "Title");
    EXPECT_EQ(copyableText("", "", ""), "");
}
