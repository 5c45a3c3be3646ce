#include "tasks/due.h"

#include <gtest/gtest.h>

#include <string>

namespace kelbrin {
namespace {

// The date that a name without a due date counts as.
constexpr Date NONE{2100, 1, 1};

struct DueCase {
    std::string name;
    Date due;
};

TEST(DueDate, ReadFromTheFirstSixDigitsOrNone) {
    const DueCase cases[] = {
        {"991231_a.txt", {2099, 12, 31}},
        {"000101", {2000, 1, 1}},
        {"000229_a.txt", {2000, 2, 29}},  // 2000 is a leap year
        {"240229_a.txt", {2024, 2, 29}},
        {"2601011_a.txt", {2026, 1, 1}},  // seven digits: the first six count
        {"260430x", {2026, 4, 30}},
        {"010229_a.txt", NONE},        // 2001 is a common year
        {"251301_a.txt", NONE},        // month 13
        {"250001_a.txt", NONE},        // month 00
        {"250100_a.txt", NONE},        // day 00
        {"250431_a.txt", NONE},        // 31 April
        {"25-01-01_a.txt", NONE},      // separators
        {"２６０１０１_a.txt", NONE},  // full-width digits
        {"26010", NONE},               // too short
        {"_260101", NONE},
        {"", NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(effective_due_date(c.name), c.due) << c.name;
    }
}

TEST(DueDate, NoDueDateIsLaterThanEveryDate) {
    EXPECT_LT(Date({2099, 12, 31}), effective_due_date("notes.txt"));
}

struct LimitCase {
    std::string filter;
    Date today;
    std::optional<Date> limit;
};

TEST(DueLimit, FollowsTheFilterValue) {
    const LimitCase cases[] = {
        {"失", {2026, 1, 14}, Date{2026, 1, 14}},
        {"全", {2026, 1, 14}, Date{2100, 12, 31}},
        {"保", {2026, 1, 14}, Date{2100, 12, 31}},
        {"1", {2026, 1, 14}, Date{2026, 1, 15}},
        {"7", {2026, 1, 14}, Date{2026, 1, 21}},
        {"3", {2025, 12, 30}, Date{2026, 1, 2}},  // across the year's end
        {"1", {2024, 2, 28}, Date{2024, 2, 29}},  // leap day
        {"1", {2099, 12, 31}, Date{2100, 1, 1}},
        {"8", {2026, 1, 14}, std::nullopt},
        {"", {2026, 1, 14}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(due_limit(c.filter, c.today), c.limit) << c.filter;
    }
}

// Under "失" and "1".."7" a file without a due date stays out; under "全" it is in.
TEST(DueLimit, FilesWithoutDueDateOnlyUnderTheWideFilters) {
    Date today{2026, 1, 14};
    for (std::string filter : {"失", "1", "7"}) {
        EXPECT_GT(NONE, *due_limit(filter, today)) << filter;
    }
    EXPECT_LE(NONE, *due_limit("全", today));
}

TEST(DaysBetween, CountsCalendarDaysAcrossMonthYearAndLeapDay) {
    struct Case {
        Date due, today;
        int days;
    } cases[] = {
        {{2026, 1, 15}, {2026, 1, 15}, 0},   {{2026, 2, 1}, {2026, 1, 31}, 1},  // month end
        {{2027, 1, 1}, {2026, 12, 31}, 1},                                      // year end
        {{2026, 12, 30}, {2027, 1, 2}, -3},   // overdue across the year end
        {{2028, 3, 1}, {2028, 2, 28}, 2},     // 29 February between
        {{2027, 3, 1}, {2027, 2, 28}, 1},     // none in a common year
        {{2028, 2, 29}, {2028, 3, 1}, -1},    // due on the leap day, a day late
        {{2100, 1, 1}, {2000, 1, 1}, 36525},  // the whole range of two-digit years
    };
    for (const auto& c : cases) {
        EXPECT_EQ(days_between(c.today, c.due), c.days) << c.due.year << c.due.month << c.due.day;
    }
}

}  // namespace
}  // namespace kelbrin
