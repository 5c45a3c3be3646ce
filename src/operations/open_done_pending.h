// Where done and pending file a task: the month folder name and the filed path, as pure texts.
#pragma once
#include <ctime>
#include <string>
#include <string_view>

#include "platform/paths.h"

namespace kelbrin {

// The filing folder and the filed path (the filing folder joined with the task's own name).
struct Filing {
    std::string folder;
    std::string path;
};

// Two-digit year and two-digit month of a local time: "2601" for January 2026.
std::string month_folder_name(const std::tm& time);

// Done: <parent>/済/<yymm>/<name>, the month taken from `time`.
Filing done_filing(std::string_view task, const std::tm& time, PathStyle style = NATIVE_PATH_STYLE);

// Pending: <parent>/保留/<name>.
Filing pending_filing(std::string_view task, PathStyle style = NATIVE_PATH_STYLE);

}  // namespace kelbrin
