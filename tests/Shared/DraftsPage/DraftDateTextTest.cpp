/*
 * Tests draftDateText, which shows the post date when a draft has one and otherwise its update
 * date, converted to the given zone and written as month, day and 12-hour time, or "unknown date"
 * when the chosen text does not parse. The table walks through accepted and rejected timestamp
 * shapes. The other two tests cover the locale's month name and parseServiceDate's milliseconds.
 */
#include "Shared/DraftsPage/DraftDateText.h"
#include "Shared/Views/ServiceDate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace scrivo;

namespace {

// One table row: the draft's two date texts, the IANA zone to show them in and the exact text
// expected. A nullopt postDate leaves the choice to the update date.
struct DateCase {
    const char *name;
    std::optional<std::string> postDate;
    std::string updatedAt;
    const char *zone;
    const char *expected;
};

// Worked cases: 23:30 UTC on Apr 2 is 01:30 on Apr 3 in Berlin, which is on summer time (UTC+2).
// "12:20:30.5+02:00" is 10:20 UTC. A fraction of one or six digits parses, but a timestamp with no
// fraction, no zone, or an offset without its colon gives "unknown date".
const DateCase dateCases[] = {
    {"update date, UTC", std::nullopt, "2024-04-02T10:20:30.123Z", "UTC", "Apr 2, 10:20 AM"},
    {"post date wins over the update", "2024-12-25T18:05:00.000Z", "2024-04-02T10:20:30.123Z", "UTC",
     "Dec 25, 6:05 PM"},
    {"shown in the user's zone", std::nullopt, "2024-04-02T23:30:00.000Z", "Europe/Berlin", "Apr 3, 1:30 AM"},
    {"an offset with a colon", std::nullopt, "2024-04-02T12:20:30.5+02:00", "UTC", "Apr 2, 10:20 AM"},
    {"six digits of fraction", std::nullopt, "2024-04-02T00:07:00.123456Z", "UTC", "Apr 2, 12:07 AM"},
    {"no fraction of a second", std::nullopt, "2024-04-02T10:20:30Z", "UTC", "unknown date"},
    {"no zone", std::nullopt, "2024-04-02T10:20:30.123", "UTC", "unknown date"},
    {"an offset without its colon", std::nullopt, "2024-04-02T10:20:30.123+0200", "UTC", "unknown date"},
    {"a day that does not exist", std::nullopt, "2024-02-30T10:20:30.123Z", "UTC", "unknown date"},
    {"not a date", std::nullopt, "yesterday", "UTC", "unknown date"},
    {"empty", std::nullopt, "", "UTC", "unknown date"},
    // The post date is taken even when it is the one that does not parse.
    {"a bad post date is not replaced by the update", "soon", "2024-04-02T10:20:30.123Z", "UTC", "unknown date"},
};

} // namespace

TEST(DraftDateTextTest, PostDateElseUpdateInTheUsersZoneOrUnknown)
{
    // A fixed US English locale keeps month abbreviations and AM/PM predictable across machines.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const DateCase &test : dateCases) {
        // All cases share one EXPECT, so the trace names the failing case.
        SCOPED_TRACE(test.name);
        PlumewayDraft draft;
        draft.postDate = test.postDate;
        draft.draftUpdatedAt = test.updatedAt;
        EXPECT_EQ(draftDateText(draft, english, QTimeZone(test.zone)).toStdString(), test.expected);
    }
}

TEST(DraftDateTextTest, MonthAndDayPeriodFollowTheLocale)
{
    PlumewayDraft draft;
    draft.draftUpdatedAt = "2024-05-02T15:04:00.000Z";
    const QLocale german(QLocale::German, QLocale::Germany);
    // Only the locale differs from an English run here, and the expected text differs from it in
    // the month name "Mai".
    EXPECT_EQ(draftDateText(draft, german, QTimeZone("UTC")).toStdString(), "Mai 2, 3:04 PM");
}

TEST(DraftDateTextTest, ServiceDatesKeepTheirMilliseconds)
{
    const auto date = parseServiceDate("2024-04-02T10:20:30.123Z");
    ASSERT_TRUE(date.has_value());
    // The remainder of epoch milliseconds by 1000 is the sub-second part, so a parse that dropped
    // the fraction would give 0 instead of 123.
    EXPECT_EQ(date->toMSecsSinceEpoch() % 1000, 123);
    EXPECT_EQ(*date, QDateTime(QDate(2024, 4, 2), QTime(10, 20, 30, 123), Qt::UTC));
}
