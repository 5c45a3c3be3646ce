// Shortcut creation: a date-prefixed shortcut in the destination folder to a path or web
// address from the clipboard or from a drop on the window.
#pragma once
#include <ctime>
#include <string>
#include <string_view>

#include "platform/paths.h"

namespace kelbrin {

// The text without white space of any kind (Unicode White_Space, U+3000 too) at either end;
// inner line breaks stay. Bytes that are not UTF-8 count as text.
std::string trim_white_space(std::string_view text);

// The source a drop's data names: one pair of braces removed where the data both begins with
// "{" and ends with "}" (tkdnd braces a path that holds blanks).
std::string dropped_source(std::string_view data);

// The new shortcut's name: the prefix, then the local time `now` as "%y%m%d%H%M%S" and "_url"
// for a web address, else the source's file name (possibly ""); then ".lnk".
std::string shortcut_name(const std::string& source, const std::string& prefix, const std::tm& now,
                          PathStyle style = NATIVE_PATH_STYLE);

}  // namespace kelbrin
