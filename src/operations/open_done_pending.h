// Where done and pending file a task: the month folder name and the filed path, as pure texts.
#pragma once
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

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

// What a move of one task came to: moved to `to`; left in place (nothing to do); or failed,
// with the system's `error` text, the task where it was.
struct MoveOutcome {
    enum State { moved, in_place, failed } state;
    std::string to;
    std::string error;
};

// The folder and those of its parents that are not there yet, innermost first: what a move that
// fails after making them takes back.
std::vector<std::string> missing_folders(std::string folder);

enum class FilingKind { done, pending };

// "済" (done: the month folder of `now`) or "保留" (pending) for one task, as the window and
// kelbrin-tasks both run it: the filing folder is made, the file renamed there without ever
// replacing a file, and the diagnostic line and the journal entry (stamped `now`) written. A task
// whose parent folder is already of that kind stays in place, with nothing written.
MoveOutcome file_task(FilingKind kind, const std::string& task, const std::tm& now);

}  // namespace kelbrin
