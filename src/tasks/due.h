// Due dates read from file names, and the due limit of each filter value.
#pragma once
#include <array>
#include <compare>
#include <optional>
#include <string_view>

namespace kelbrin {

struct Date {
    int year;
    int month;
    int day;
    auto operator<=>(const Date&) const = default;
};

inline constexpr Date NO_DUE_DATE{2100, 1, 1};  // what a file without a due date counts as

// True when the date names a day of the Gregorian calendar.
bool is_calendar_date(Date date);

// The date 20YY-MM-DD of a name beginning with six ASCII digits forming a calendar date.
std::optional<Date> due_date(std::string_view file_name);

// due_date, or NO_DUE_DATE.
Date effective_due_date(std::string_view file_name);

// The day `days` after the date (Gregorian calendar).
Date add_days(Date date, int days);

// The days from `from` to `to`: negative when `to` is earlier.
int days_between(Date from, Date to);

// The latest due date that the filter lets through, for today; nullopt for an unknown filter.
std::optional<Date> due_limit(std::string_view filter, Date today);

// The filter values: overdue and due today; every file; only files directly in a pending folder;
// and "1" to "7", due within that many days. The filter box offers them in this order.
inline constexpr std::string_view OVERDUE_FILTER = "失";
inline constexpr std::string_view ALL_FILTER = "全";
inline constexpr std::string_view PENDING_FILTER = "保";
inline constexpr std::array<std::string_view, 10> FILTER_VALUES = {
    OVERDUE_FILTER, ALL_FILTER, PENDING_FILTER, "1", "2", "3", "4", "5", "6", "7"};

}  // namespace kelbrin
