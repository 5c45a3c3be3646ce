/*
 * Reads due dates from the first six characters of file names and does the day arithmetic for
 * filter limits. Dates convert to std::chrono days through calendar_day, which checks nothing
 * itself; due_date rejects impossible days before handing a date out.
 */
#include "tasks/due.h"

#include <chrono>

namespace kelbrin {
namespace {

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

int two_digits(std::string_view s, size_t at) {
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

std::chrono::year_month_day calendar_day(Date date) {
    return {std::chrono::year(date.year), std::chrono::month(static_cast<unsigned>(date.month)),
            std::chrono::day(static_cast<unsigned>(date.day))};
}

}  // namespace

bool is_calendar_date(Date date) {
    // The signed checks come first, since calendar_day casts to unsigned and a negative number
    // would turn into a large one.
    return date.month >= 1 && date.day >= 1 && calendar_day(date).ok();
}

std::optional<Date> due_date(std::string_view name) {
    if (name.size() < 6) return std::nullopt;
    for (size_t i = 0; i < 6; ++i) {
        if (!is_ascii_digit(name[i])) return std::nullopt;
    }
    // "240229 plan" gives 2024-02-29; "230229 plan" passes the digit test but fails the calendar
    // check.
    Date date{2000 + two_digits(name, 0), two_digits(name, 2), two_digits(name, 4)};
    if (!is_calendar_date(date)) return std::nullopt;
    return date;
}

Date effective_due_date(std::string_view name) {
    return due_date(name).value_or(NO_DUE_DATE);
}

Date add_days(Date date, int days) {
    using namespace std::chrono;
    // Counting in days carries over month and year ends: 2024-12-30 plus 3 is 2025-01-02.
    year_month_day out{sys_days(calendar_day(date)) + std::chrono::days(days)};
    return {static_cast<int>(out.year()), static_cast<int>(static_cast<unsigned>(out.month())),
            static_cast<int>(static_cast<unsigned>(out.day()))};
}

int days_between(Date from, Date to) {
    using std::chrono::sys_days;
    return static_cast<int>((sys_days(calendar_day(to)) - sys_days(calendar_day(from))).count());
}

std::optional<Date> due_limit(std::string_view filter, Date today) {
    if (filter == OVERDUE_FILTER) return today;
    // Later than both the last readable date, 2099-12-31, and NO_DUE_DATE, so undated files pass
    // too.
    if (filter == ALL_FILTER || filter == PENDING_FILTER) return Date{2100, 12, 31};
    if (filter.size() == 1 && filter[0] >= '1' && filter[0] <= '7') {
        return add_days(today, filter[0] - '0');
    }
    return std::nullopt;
}

}  // namespace kelbrin
