/*
 * Table-driven tests for sortDrafts. The key depends on the type filter: the update date for
 * drafts, the post date for published rows (the update date when there is none), the schedule date
 * for scheduled rows, and the post date else the update date for all. Keys compare as text by code
 * point, with canonically equal texts as ties. Ties keep the service's order in both directions,
 * so descending is not the reverse of ascending. Every case also checks that sorting keeps the
 * same rows.
 */
#include "Shared/DraftsPage/DraftSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace scrivo;

namespace {

using Type = DraftFilterView::DraftTypeFilter;
using Direction = DraftFilters::Direction;

// A row with its three dates; an empty text stands for an absent date.
struct Row {
    std::int64_t id;
    std::string updatedAt;
    std::string postDate;
    std::string scheduledAt;
};

// Turns table rows into drafts. An empty post or schedule text leaves that optional unset, while
// the update text is always copied, even when empty.
std::vector<PlumewayDraft> rowsOf(const std::vector<Row> &rows)
{
    std::vector<PlumewayDraft> drafts;
    for (const Row &row : rows) {
        PlumewayDraft draft;
        draft.id = row.id;
        draft.draftUpdatedAt = row.updatedAt;
        if (!row.postDate.empty())
            draft.postDate = row.postDate;
        if (!row.scheduledAt.empty())
            draft.scheduledAt = row.scheduledAt;
        drafts.push_back(draft);
    }
    return drafts;
}

std::vector<std::int64_t> idsOf(const std::vector<PlumewayDraft> &drafts)
{
    std::vector<std::int64_t> ids;
    for (const auto &draft : drafts)
        ids.push_back(draft.id);
    return ids;
}

struct SortCase {
    const char *name;
    std::vector<Row> rows; // as the service sends them
    Type type;
    // Expected ids, each list written as its own order rather than derived from the other, because
    // ties do not reverse.
    std::vector<std::int64_t> ascending;
    std::vector<std::int64_t> descending;
};

// "e\u0301" (e and a combining acute) is canonically the same as "\u00e9".
const std::string composed = "2024-01-01T00:00:00.000Z \xC3\xA9";
const std::string decomposed = "2024-01-01T00:00:00.000Z e\xCC\x81";

// Worked examples. In "all", the keys are 1 = Jun 1 (post), 2 = Mar 1 (update) and 3 = Feb 1
// (post), so ascending is 3, 2, 1. In "text order", 10:00+02:00 is 08:00 UTC, earlier than 09:00Z,
// yet "09" sorts before "10" as text, so 2 comes first. In "a prefix", the bare date is a prefix
// of row 1's text and so sorts before it.
const std::vector<SortCase> sortCases = {
    {"empty list", {}, Type::draft, {}, {}},
    {"one row", {{1, "2024-01-01T00:00:00.000Z", "", ""}}, Type::draft, {1}, {1}},
    {"drafts by their update",
     {{1, "2024-03-01T00:00:00.000Z", "", ""}, {2, "2024-01-01T00:00:00.000Z", "", ""},
      {3, "2024-02-01T00:00:00.000Z", "", ""}},
     Type::draft, {2, 3, 1}, {1, 3, 2}},
    {"equal keys keep the service's order both ways",
     {{1, "2024-01-01T00:00:00.000Z", "", ""}, {2, "2024-02-01T00:00:00.000Z", "", ""},
      {3, "2024-01-01T00:00:00.000Z", "", ""}, {4, "2024-01-01T00:00:00.000Z", "", ""}},
     Type::draft, {1, 3, 4, 2}, {2, 1, 3, 4}},
    {"published by post date, not by update",
     {{1, "2024-09-01T00:00:00.000Z", "2024-01-01T00:00:00.000Z", ""},
      {2, "2024-01-01T00:00:00.000Z", "2024-05-01T00:00:00.000Z", ""}},
     Type::published, {1, 2}, {2, 1}},
    {"scheduled by schedule date",
     {{1, "2024-01-01T00:00:00.000Z", "2024-01-01T00:00:00.000Z", "2024-12-01T00:00:00.000Z"},
      {2, "2024-02-01T00:00:00.000Z", "2024-02-01T00:00:00.000Z", "2024-06-01T00:00:00.000Z"}},
     Type::scheduled, {2, 1}, {1, 2}},
    {"a published row without post date falls back to its update",
     {{1, "2024-03-01T00:00:00.000Z", "", ""}, {2, "2024-01-01T00:00:00.000Z", "2024-02-01T00:00:00.000Z", ""}},
     Type::published, {2, 1}, {1, 2}},
    {"all: post date where there is one, else the update, across rows",
     {{1, "2024-01-01T00:00:00.000Z", "2024-06-01T00:00:00.000Z", ""}, {2, "2024-03-01T00:00:00.000Z", "", ""},
      {3, "2024-09-01T00:00:00.000Z", "2024-02-01T00:00:00.000Z", ""}},
     Type::all, {3, 2, 1}, {1, 2, 3}},
    {"text order, not time: the same instant in another zone",
     {{1, "2024-01-01T10:00:00.000+02:00", "", ""}, {2, "2024-01-01T09:00:00.000Z", "", ""}},
     Type::draft, {2, 1}, {1, 2}},
    {"a prefix sorts first",
     {{1, "2024-01-01T00:00:00.000Z", "", ""}, {2, "2024-01-01", "", ""}}, Type::draft, {2, 1}, {1, 2}},
    {"canonically equal texts are equal keys",
     {{1, composed, "", ""}, {2, decomposed, "", ""}, {3, composed, "", ""}}, Type::draft, {1, 2, 3}, {1, 2, 3}},
    // U+FF5E is above U+1F600's first UTF-16 unit (0xD83D): code points put
    // it first, UTF-16 units would not.
    {"code points above U+FFFF sort after U+FF5E",
     {{1, "\xF0\x9F\x98\x80", "", ""}, {2, "\xEF\xBD\x9E", "", ""}}, Type::draft, {2, 1}, {1, 2}},
    {"bytes above ASCII sort after ASCII",
     {{1, "\xC3\xA9", "", ""}, {2, "z", "", ""}}, Type::draft, {2, 1}, {1, 2}},
};

} // namespace

TEST(DraftSortTest, OrdersByTheTypesKeyInBothDirections)
{
    for (const SortCase &test : sortCases) {
        SCOPED_TRACE(test.name);
        const auto rows = rowsOf(test.rows);
        for (Direction direction : {Direction::asc, Direction::desc}) {
            // Each case runs in both directions on the same input, which is in the service's
            // order.
            const auto sorted = sortDrafts(rows, DraftFilters{test.type, direction});
            EXPECT_EQ(idsOf(sorted), direction == Direction::asc ? test.ascending : test.descending);
            // Same rows, only their order changed.
            auto expected = rows;
            auto actual = sorted;
            // Sorting both copies by id turns the check into "the same rows with their fields
            // intact", independent of order.
            auto byId = [](const PlumewayDraft &a, const PlumewayDraft &b) { return a.id < b.id; };
            std::sort(expected.begin(), expected.end(), byId);
            std::sort(actual.begin(), actual.end(), byId);
            EXPECT_EQ(actual, expected);
        }
    }
}
