#include "operations/open_done_pending.h"

#include <cerrno>
#include <string>
#include <vector>

#include "app/dlog.h"
#include "journal/journal.h"
#include "operations/operations.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/shell_link.h"
#include "tasks/refresh.h"
#include "tasks/scan.h"

namespace kelbrin {
namespace {

Filing filing_below(std::string_view task, const std::string& folder, PathStyle style) {
    return {folder, join_path(folder, file_name(task, style), style)};
}

// Files the selected task and refreshes the lists when it moved.
void file_selected_task(FilingKind kind) {
    auto path = selected_task();
    if (!path) return;
    MoveOutcome outcome = file_task(kind, *path, local_now());
    if (outcome.state != MoveOutcome::moved) return;
    try {
        update_optionmenu();
    } catch (const std::exception& e) {
        dlog("-, error, move, " + *path + ", to, " + outcome.to + ", " + e.what());
    }
}

}  // namespace

std::vector<std::string> missing_folders(std::string folder) {
    std::vector<std::string> missing;
    while (!folder.empty() && !path_exists(folder)) {
        std::string parent = folder_part(folder);
        missing.push_back(std::move(folder));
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

void on_click_exec() {
    auto path = selected_task();
    // A dangling link is a task that is gone.
    if (!path || !exists_through_links(*path)) return;
    try {
        // A folder goes to the file manager, a file to its associated program: one launcher.
        const char* by = is_directory(*path) ? "explorer" : "subprocess";
        if (is_shortcut_item(*path)) {
            // Only what can be opened reaches the launcher: never a text it could take for an
            // option, nor a path of another system or one that is gone.
            open_shortcut_with_desktop(*path, openable_target(*path));
        } else {
            open_with_desktop(*path);
        }
        dlog("-, done, open, " + *path + ", by " + by);
        mlog("開く\t" + *path);
    } catch (const std::exception& e) {
        dlog("-, error, open, " + *path + ", to, " + *path + ", " + e.what());
    }
}

MoveOutcome file_task(FilingKind kind, const std::string& task, const std::tm& now) {
    const bool done = kind == FilingKind::done;
    Filing filing = done ? done_filing(task, now) : pending_filing(task);
    if (file_name(folder_part(task)) == (done ? DONEDIR : PENDDIR)) {
        return {MoveOutcome::in_place, task, ""};
    }
    std::vector<std::string> below = {done ? DONEDIR : PENDDIR};
    if (done) below.push_back(month_folder_name(now));
    try {
        rename_into_subfolder(task, below);
    } catch (const std::exception& e) {
        dlog("-, error, move, " + task + ", to, " + filing.path + ", " + e.what());
        return {MoveOutcome::failed, filing.path, e.what()};
    }
    dlog("-, done, move, " + task + ", to, " + filing.path);
    mlog(std::string(done ? "済" : "保留") + "\t" + task + "\t" + filing.path, now);
    return {MoveOutcome::moved, filing.path, ""};
}

void on_click_done() {
    file_selected_task(FilingKind::done);
}

void on_click_pending() {
    file_selected_task(FilingKind::pending);
}

}  // namespace kelbrin
