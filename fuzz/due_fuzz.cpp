// Due dates from file names: a name gives a date only when it begins with six ASCII digits that
// form a calendar date from 2000 to 2099; every other name counts as due on 2100-01-01.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "tasks/due.h"

using namespace kelbrin;

namespace {

bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

bool six_digits(std::string_view name) {
    if (name.size() < 6) return false;
    for (size_t i = 0; i < 6; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view name(reinterpret_cast<const char*>(data), size);
    auto date = due_date(name);
    Date effective = effective_due_date(name);
    if (!date) {
        FUZZ_CHECK(effective == NO_DUE_DATE);
        if (six_digits(name)) {
            int month = (name[2] - '0') * 10 + (name[3] - '0');
            int day = (name[4] - '0') * 10 + (name[5] - '0');
            int year = 2000 + (name[0] - '0') * 10 + (name[1] - '0');
            FUZZ_CHECK(month < 1 || month > 12 || day < 1 || day > days_in_month(year, month));
        }
        return 0;
    }
    FUZZ_CHECK(six_digits(name));
    FUZZ_CHECK(effective == *date && *date < NO_DUE_DATE);
    FUZZ_CHECK(date->year == 2000 + (name[0] - '0') * 10 + (name[1] - '0'));
    FUZZ_CHECK(date->month == (name[2] - '0') * 10 + (name[3] - '0'));
    FUZZ_CHECK(date->day == (name[4] - '0') * 10 + (name[5] - '0'));
    FUZZ_CHECK(date->month >= 1 && date->month <= 12);
    FUZZ_CHECK(date->day >= 1 && date->day <= days_in_month(date->year, date->month));

    // The filters' limits around this date: one to seven days later, always a calendar date.
    for (char days = '1'; days <= '7'; ++days) {
        auto limit = due_limit(std::string_view(&days, 1), *date);
        FUZZ_CHECK(limit && *date < *limit);
        FUZZ_CHECK(limit->day >= 1 && limit->day <= days_in_month(limit->year, limit->month));
        FUZZ_CHECK(add_days(*limit, '0' - days) == *date);
    }
    return 0;
}
