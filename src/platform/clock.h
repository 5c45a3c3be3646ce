// The local clock, read in one place so that a date is always taken from one reading.
#pragma once
#include <ctime>
#include <string>

namespace kelbrin {

// The local date and time now.
std::tm local_now();

// The date and time now in UTC.
std::tm utc_now();

// strftime of a broken-down time with the given format (for example "%y/%m/%d %H:%M:%S").
std::string format_time(const std::tm& time, const char* format);

// The local date and time as seconds since 1970 (daylight saving time as the zone has it then).
std::time_t seconds_of_local(std::tm time);

// Seconds on a clock that only moves forward (not changed with the system time).
double monotonic_seconds();

}  // namespace kelbrin
