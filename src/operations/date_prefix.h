// The date prefix that begins the names of new files: the date boxes, then the label.
#pragma once
#include <string>
#include <string_view>

namespace kelbrin {

// Year, month and day each left-padded with "0" to two characters, then "_"; a label that is
// not empty follows as typed, with another "_". Not checked as a date.
std::string date_prefix_of(std::string_view year, std::string_view month, std::string_view day,
                           std::string_view label);

}  // namespace kelbrin
