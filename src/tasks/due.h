// Due dates read from file names, and the due limit of each filter value.
#pragma once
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

// The filter value that lists only files directly in a pending folder.
inline constexpr std::string_view PENDING_FILTER = "保";

}  // namespace kelbrin
