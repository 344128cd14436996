#include "Shared/EditorPage/Draft/SaveHistory.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>

#include <string>
#include <vector>

using namespace scrivo;

TEST(SaveHistory, VersionsSeenAreKeptOnceAndEmptyOnesNot)
{
    SaveHistory history;
    history.seen("2024-05-01T09:00:00.000Z");
    history.seen("");
    history.seen("2024-05-01T09:01:00.000Z");
    history.seen("2024-05-01T09:00:00.000Z");
    const std::vector<std::string> expected{"2024-05-01T09:00:00.000Z", "2024-05-01T09:01:00.000Z"};
    EXPECT_EQ(history.known(false).seenVersions, expected);
}

TEST(SaveHistory, TheLatestTextsSentAreRememberedNewestLastUpToALimit)
{
    SaveHistory history;
    history.remember({"earlier-1", "earlier-2"}, "");
    for (std::size_t i = 0; i < SaveHistory::sentRemembered; ++i)
        history.sending("sent-" + std::to_string(i), false);
    // Sent again: it moves to the end instead of being kept twice.
    history.sending("sent-3", false);
    const auto digests = history.known(false).sentDigests;
    ASSERT_EQ(digests.size(), SaveHistory::sentRemembered);
    EXPECT_EQ(digests.front(), "sent-0") << "the earlier run's texts went first";
    EXPECT_EQ(digests.back(), "sent-3");
    EXPECT_EQ(std::count(digests.begin(), digests.end(), "sent-3"), 1);
    EXPECT_EQ(history.sent().digests, digests);
}

TEST(SaveHistory, AnUnansweredCreateIsKnownToTheNextCreateOnlyUntilItsAnswerIsTaken)
{
    SaveHistory history;
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    history.sending("first", true, "A title", std::vector<std::int64_t>{11, 12});
    const SentCreates first = history.known(true).creates;
    const QDateTime when = QDateTime::fromString(QString::fromStdString(first.sentAt), Qt::ISODateWithMs);
    ASSERT_TRUE(when.isValid()) << first.sentAt;
    EXPECT_GE(when, before);
    // A second try keeps the time and the posts listed before the first (the
    // post may be from then), and adds its own title and text to those sent.
    history.sending("second", true, "A title typed later", std::vector<std::int64_t>{11, 12, 500});
    const SentCreates both = history.known(true).creates;
    EXPECT_EQ(both.sentAt, first.sentAt);
    EXPECT_EQ(both.listedBefore, (std::vector<std::int64_t>{11, 12}));
    EXPECT_EQ(both.titles, (std::vector<std::string>{"A title", "A title typed later"}));
    EXPECT_EQ(both.texts, (std::vector<std::string>{"first", "second"}));
    // The journal keeps all of it, and an earlier run's text gives it back.
    EXPECT_EQ(SentCreates::fromText(history.sent().createSentAt), both);
    EXPECT_FALSE(history.known(false).creates.unanswered()) << "a save of a post with an id creates nothing";
    history.created();
    EXPECT_FALSE(history.known(true).creates.unanswered());
    EXPECT_TRUE(history.sent().createSentAt.empty());
    // One remembered from an earlier run counts unless one is known already.
    history.remember({}, both.toText());
    EXPECT_EQ(history.known(true).creates, both);
    history.remember({}, "2024-05-01T09:00:00.000Z");
    EXPECT_EQ(history.known(true).creates, both);
}

TEST(SaveHistory, ACreateKeptByAnEarlierVersionIsAnUnansweredCreateWhosePostsListedBeforeAreUnknown)
{
    SaveHistory history;
    history.remember({"sent-1", "sent-2"}, "2024-05-01T09:00:00.000Z");
    const SentCreates creates = history.known(true).creates;
    EXPECT_EQ(creates.sentAt, "2024-05-01T09:00:00.000Z");
    EXPECT_FALSE(creates.listedBefore);
    EXPECT_TRUE(creates.titles.empty());
    EXPECT_EQ(creates.texts, (std::vector<std::string>{"sent-1", "sent-2"}));
}

// A create that failed before its write went out, or whose write was refused
// with a status, made nothing; one that went unanswered before it still may have.
TEST(SaveHistory, ACreateThatMadeNothingLeavesOnlyAnEarlierUnansweredOneKnown)
{
    SaveHistory history;
    history.sending("first", true, "", std::vector<std::int64_t>{});
    history.madeNothing();
    EXPECT_FALSE(history.known(true).creates.unanswered());
    EXPECT_TRUE(history.sent().createSentAt.empty());

    history.sending("second", true, "", std::vector<std::int64_t>{});
    const SentCreates unanswered = history.known(true).creates;
    ASSERT_TRUE(unanswered.unanswered());
    history.sending("third", true);
    history.madeNothing();
    EXPECT_EQ(history.known(true).creates.sentAt, unanswered.sentAt) << "the second may have made the post";
}

TEST(SaveHistory, ALateWriteAfterANewerConfirmedSaveLeavesDoubtUntilALaterSaveIsConfirmed)
{
    struct Case {
        const char *name;
        std::uint64_t confirmed; // the last save confirmed
        std::uint64_t late;      // the save that ended past its limit
        bool doubt;
    };
    const Case cases[] = {
        {"no save confirmed since", 0, 1, false},
        {"the late save was the last confirmed", 2, 2, false},
        {"a newer save was confirmed", 3, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SaveHistory history;
        if (c.confirmed)
            history.confirmed(c.confirmed);
        EXPECT_EQ(history.lateWriteMayHaveLanded(c.late, 4), c.doubt);
        EXPECT_EQ(history.inDoubt(), c.doubt);
    }
    SaveHistory history;
    history.confirmed(3);
    ASSERT_TRUE(history.lateWriteMayHaveLanded(2, 4));
    history.confirmed(4);
    EXPECT_TRUE(history.inDoubt()) << "that save started before the doubt";
    history.confirmed(5);
    EXPECT_FALSE(history.inDoubt());
}

TEST(SaveHistory, ATextMadeANewPostForgetsEverythingKnownOfTheOldOne)
{
    SaveHistory history;
    history.seen("2024-05-01T09:00:00.000Z");
    history.sending("sent", true);
    history.confirmed(3);
    ASSERT_TRUE(history.lateWriteMayHaveLanded(2, 4));
    history.forget();
    const auto known = history.known(true);
    EXPECT_TRUE(known.seenVersions.empty());
    EXPECT_TRUE(known.sentDigests.empty());
    EXPECT_FALSE(known.creates.unanswered());
    EXPECT_FALSE(history.inDoubt());
}
