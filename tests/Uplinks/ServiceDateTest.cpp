/*
 * Table-checks that parseServiceDate turns timestamps with a fraction and a zone (Z or ±hh:mm)
 * into the same instant, and refuses the variants listed with a null result. It also checks that
 * scheduleDateText writes a time as UTC text in whole seconds. SCOPED_TRACE puts each input's text
 * on any failure it causes.
 */
#include "Uplinks/Records/ServiceDate.h"

#include <gtest/gtest.h>

using namespace scrivo;

TEST(ServiceDate, ReadsTheServicesTimestampsAndNothingElse)
{
    struct Case {
        const char *text;
        const char *utc; // the instant in UTC with milliseconds, or nullptr for none
    };
    // Fractions come out as three digits: .5 becomes .500 and .123456 is cut to .123. Offsets are
    // undone: 10:30 at +01:30 is 09:00 UTC, and 00:00 at -02:00 is 02:00 UTC.
    const Case cases[] = {
        {"2024-05-01T09:00:00.123Z", "2024-05-01T09:00:00.123Z"},
        {"2024-05-01T09:00:00.5Z", "2024-05-01T09:00:00.500Z"},
        {"2024-05-01T09:00:00.123456Z", "2024-05-01T09:00:00.123Z"},
        {"2024-05-01T10:30:00.000+01:30", "2024-05-01T09:00:00.000Z"},
        {"2024-05-01T00:00:00.000-02:00", "2024-05-01T02:00:00.000Z"},
        {"2024-02-29T23:59:59.999Z", "2024-02-29T23:59:59.999Z"},
        {"2024-05-01T09:00:00Z", nullptr},        // no fraction
        {"2024-05-01T09:00:00.123", nullptr},     // no zone
        {"2024-05-01T09:00:00.123+0100", nullptr}, // zone without colon
        {"2024-05-01 09:00:00.123Z", nullptr},
        {"2023-02-29T09:00:00.123Z", nullptr},    // no such day
        {"2024-05-01T24:00:00.000Z", nullptr},
        {"2024-05-01T09:00:00.000+24:00", nullptr},
        {"", nullptr},
        {"2024-05-01T09:00:00.123Z ", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseServiceDate(c.text);
        // A null utc marks input that must be refused, so the only check is that the optional is
        // empty.
        if (!c.utc) {
            EXPECT_FALSE(parsed);
            continue;
        }
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->toUTC().toString(Qt::ISODateWithMs).toStdString(), c.utc);
    }
}

TEST(ServiceDate, ScheduleTextIsUtcInWholeSeconds)
{
    // 14:07:09.450 at UTC+2 is 12:07:09 UTC, and the 450 ms do not appear in the text.
    const QDateTime local(QDate(2026, 3, 5), QTime(14, 7, 9, 450), Qt::OffsetFromUTC, 2 * 3600);
    EXPECT_EQ(scheduleDateText(local), "2026-03-05T12:07:09Z");
    // A UTC time built without seconds still gets :00 in the text.
    EXPECT_EQ(scheduleDateText(QDateTime(QDate(2026, 12, 31), QTime(23, 59), Qt::UTC)), "2026-12-31T23:59:00Z");
}
