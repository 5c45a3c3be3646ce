/*
 * Joins the padded date parts and an optional label into a name prefix.
 */
#include "operations/date_prefix.h"

namespace kelbrin {
namespace {

std::string two_digits(std::string_view text) {
    // The size test keeps the unsigned subtraction from wrapping: "5" gives "05", "123" stays
    // whole.
    return std::string(text.size() < 2 ? 2 - text.size() : 0, '0').append(text);
}

}  // namespace

std::string date_prefix_of(std::string_view year, std::string_view month, std::string_view day,
                           std::string_view label) {
    std::string prefix = two_digits(year) + two_digits(month) + two_digits(day) + "_";
    if (!label.empty()) prefix.append(label).append("_");
    return prefix;
}

}  // namespace kelbrin
