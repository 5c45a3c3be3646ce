/*
 * Reads the system clocks and converts or formats broken-down times.
 */
#include "platform/clock.h"

#include <chrono>

namespace kelbrin {

std::tm local_now() {
    std::time_t now = std::time(nullptr);
    std::tm out{};
    localtime_r(&now, &out);
    return out;
}

std::tm utc_now() {
    std::time_t now = std::time(nullptr);
    std::tm out{};
    gmtime_r(&now, &out);
    return out;
}

std::string format_time(const std::tm& time, const char* format) {
    char buffer[128];
    // strftime returns 0 when the result does not fit in 128 bytes, which gives "".
    size_t n = std::strftime(buffer, sizeof buffer, format, &time);
    return std::string(buffer, n);
}

std::time_t seconds_of_local(std::tm time) {
    // Makes mktime work out daylight saving itself; the caller's copy stays unchanged.
    time.tm_isdst = -1;
    return std::mktime(&time);
}

double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace kelbrin
