// Fitting texts into the boxes by display columns: East Asian wide, fullwidth and ambiguous
// characters count two columns, all others one; every code point counts by itself.
#pragma once
#include <string>
#include <string_view>

namespace kelbrin {

int char_width(char32_t c);
int str_width(std::string_view utf8);

// The longest beginning whose width does not exceed `width`; stops at the first misfit.
std::string trim_to_width(std::string_view utf8, int width);

// The text if it fits; else its first 16 columns, " ..略.. " and as much of its end as fits.
// Bytes that are not UTF-8 are shown as U+FFFD.
std::string shrink_text(std::string_view utf8, int width);

}  // namespace kelbrin
