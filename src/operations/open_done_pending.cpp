/*
 * Works out where a done or pending task belongs and moves it there. file_task gets the path from
 * done_filing or pending_filing, renames the file, then logs success or failure. missing_folders
 * stands apart and only looks at the disk.
 */
#include "operations/open_done_pending.h"

#include <cerrno>
#include <string>
#include <vector>

#include "app/dlog.h"
#include "journal/journal.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tasks/scan.h"

namespace kelbrin {
namespace {

Filing filing_below(std::string_view task, const std::string& folder, PathStyle style) {
    return {folder, join_path(folder, file_name(task, style), style)};
}

}  // namespace

// Climbs until a folder exists or the path runs out: with only "/a" there, "/a/b/c" gives
// "/a/b/c", then "/a/b".
std::vector<std::string> missing_folders(std::string folder) {
    std::vector<std::string> missing;
    while (!folder.empty() && !path_exists(folder)) {
        std::string parent = folder_part(folder);
        missing.push_back(std::move(folder));
        // A path that is its own parent would otherwise loop for ever.
        if (parent == missing.back()) break;
        folder = std::move(parent);
    }
    return missing;
}

std::string month_folder_name(const std::tm& time) {
    return format_time(time, "%y%m");
}

Filing done_filing(std::string_view task, const std::tm& time, PathStyle style) {
    std::string done = join_path(folder_part(task, style), DONEDIR, style);
    return filing_below(task, join_path(done, month_folder_name(time), style), style);
}

Filing pending_filing(std::string_view task, PathStyle style) {
    return filing_below(task, join_path(folder_part(task, style), PENDDIR, style), style);
}

MoveOutcome file_task(FilingKind kind, const std::string& task, const std::tm& now) {
    const bool done = kind == FilingKind::done;
    Filing filing = done ? done_filing(task, now) : pending_filing(task);
    if (file_name(folder_part(task)) == (done ? DONEDIR : PENDDIR)) {
        return {MoveOutcome::in_place, task, ""};
    }
    // These levels must match the folders in done_filing and pending_filing, because filing.path
    // is what gets logged and returned: for January 2026, 済 then 2601.
    std::vector<std::string> below = {done ? DONEDIR : PENDDIR};
    if (done) below.push_back(month_folder_name(now));
    try {
        rename_into_subfolder(task, below);
    } catch (const std::exception& e) {
        dlog("-, error, move, " + task + ", to, " + filing.path + ", " + e.what());
        return {MoveOutcome::failed, filing.path, e.what()};
    }
    dlog("-, done, move, " + task + ", to, " + filing.path);
    // Reached only after the rename, so a failed move leaves no journal entry.
    mlog(std::string(done ? "済" : "保留") + "\t" + task + "\t" + filing.path, now);
    return {MoveOutcome::moved, filing.path, ""};
}

}  // namespace kelbrin
