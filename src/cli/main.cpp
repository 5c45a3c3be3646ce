// kelbrin-tasks: the tasks of every registered folder on the command line, a desktop reminder of
// what is due, and the opening of shortcut files. Reads the user's files, never changes them.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/agenda.h"
#include "cli/options.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/notifications.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "platform/shell_link.h"
#include "platform/shell_link_format.h"
#include "platform/terminal.h"
#include "settings/record.h"
#include "tasks/scan.h"

namespace kelbrin::cli {
namespace {

constexpr int OK = 0;
constexpr int FAILED = 1;
constexpr int USAGE = 2;

int fail(const std::string& message, int status = FAILED) {
    std::cerr << "kelbrin-tasks: " << message << "\n";
    return status;
}

// The folders of the stored settings record, as the window loads them; nullopt when the store
// cannot be read.
std::optional<std::vector<std::string>> registered_folders() {
    StoreRead read = read_store_value();
    if (read.status == StoreStatus::missing) return std::vector<std::string>{};
    if (read.status == StoreStatus::failed) {
        fail("cannot read the settings: " + read.text);
        return std::nullopt;
    }
    std::vector<std::string> folders;
    for (auto& slot : slots_of_record(split_settings(read.text))) {
        if (!slot.empty()) folders.push_back(std::move(slot));
    }
    return folders;
}

// What one walk of a folder gathers.
struct Gathering {
    std::string_view folder;
    TextStore paths;
    TaskList tasks;
};

struct Gathered {
    std::deque<Gathering> walks;     // stays where it is as it grows: each walk holds its own
    std::vector<const Task*> tasks;  // sorted
    bool complete = true;            // false when a folder could not be read
};

// Keeps a task the walk found: its path is copied, its due date already read.
bool keep_task(void* context, const FoundTask& found) {
    auto& gathering = *static_cast<Gathering*>(context);
    std::optional<Date> due;
    if (found.due != NO_DUE_DATE) due = found.due;
    gathering.tasks.push_back({gathering.folder, gathering.paths.keep(found.path), due});
    return true;
}

// As many walks of a folder at once as there are processors, a few at most: a large tree's walk
// waits mostly on the system, which then lists several folders at a time.
size_t walks_at_once() {
    constexpr unsigned MOST = 4;
    return std::clamp(std::thread::hardware_concurrency(), 1U, MOST);
}

// Every task that the filter lets through, one folder after another, sorted. Only the tasks
// that pass are kept, so memory follows the agenda, not the trees.
Gathered gather(const std::vector<std::string>& folders, const std::string& filter, Date today) {
    Gathered gathered;
    const size_t walks = walks_at_once();
    for (const auto& folder : folders) {
        if (!is_directory(folder)) {
            fail("not a folder: " + folder);
            gathered.complete = false;
            continue;
        }
        std::vector<void*> contexts;
        for (size_t i = 0; i < walks; ++i) {
            contexts.push_back(&gathered.walks.emplace_back());
            gathered.walks.back().folder = folder;
        }
        WalkFailure failure;
        for_each_task_shared(folder, filter, today, keep_task, contexts, &failure);
        if (!failure.folder.empty()) {
            fail("cannot list " + failure.folder + ": " + failure.error);
            gathered.complete = false;
        }
    }
    std::vector<std::span<const Task>> lists;
    for (const Gathering& walk : gathered.walks) lists.push_back(walk.tasks.all());
    gathered.tasks = sorted_tasks(lists);
    return gathered;
}

bool write_out(std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

// JSON, or lines: coloured only on a terminal and without NO_COLOR.
ListForm list_form(const Options& options) {
    if (options.json) return ListForm::json;
    bool colour = output_is_terminal() && !environment_value("NO_COLOR");
    return colour ? ListForm::coloured_lines : ListForm::lines;
}

int run_list(const Options& options, const std::vector<std::string>& folders, Date today) {
    if (folders.empty()) fail("no folders: register some in Kelbrin, or give --folder", OK);
    Gathered gathered = gather(folders, options.filter, today);
    if (!write_tasks(gathered.tasks, today, list_form(options), write_out)) {
        return fail("cannot write the list");
    }
    return gathered.complete ? OK : FAILED;
}

int run_notify(const std::vector<std::string>& folders, Date today) {
    Gathered gathered = gather(folders, "失", today);
    auto note = due_notification(gathered.tasks, today);
    if (note) {
        try {
            send_notification("kelbrin-tasks", note->summary, note->body);
        } catch (const std::exception& e) {
            return fail(e.what());
        }
    }
    return gathered.complete ? OK : FAILED;
}

int run_open(const std::string& shortcut) {
    if (!is_shortcut_item(shortcut)) return fail("not a shortcut file (.lnk): " + shortcut);
    std::string target;
    try {
        target = CreateShortCut(shortcut).Targetpath();
    } catch (const std::exception& e) {
        return fail("cannot read " + shortcut + ": " + e.what());
    }
    if (target.empty()) return fail(shortcut + " names no target");
    if (!is_web_address(target)) {
        if (path_style_of(target) != NATIVE_PATH_STYLE) {
            return fail("the target is a path of another system: " + target);
        }
        if (!path_exists(target)) return fail("the target does not exist: " + target);
    }
    try {
        open_with_desktop(target);
    } catch (const std::exception& e) {
        return fail("cannot open " + target + ": " + e.what());
    }
    return OK;
}

// Today's date; KELBRIN_TODAY=YYYY-MM-DD sets it, for testing.
std::optional<Date> today() {
    auto given = environment_value("KELBRIN_TODAY");
    return given ? parse_iso_date(*given) : local_today();
}

int run(const std::vector<std::string>& arguments) {
    Parsed parsed = parse_arguments(arguments);
    const Options& options = parsed.options;
    if (!parsed.error.empty()) {
        std::cerr << "kelbrin-tasks: " << parsed.error << "\n" << usage(options.command);
        return USAGE;
    }
    if (options.help) return write_out(usage(options.command)) ? OK : FAILED;
    if (options.version) return write_out("kelbrin-tasks " KELBRIN_VERSION "\n") ? OK : FAILED;
    if (options.command == Command::open) return run_open(options.shortcut);
    auto date = today();
    if (!date) return fail("KELBRIN_TODAY is not a date YYYY-MM-DD", USAGE);
    auto folders = options.folders.empty() ? registered_folders() : options.folders;
    if (!folders) return FAILED;
    if (options.command == Command::list) return run_list(options, *folders, *date);
    return run_notify(*folders, *date);
}

}  // namespace
}  // namespace kelbrin::cli

int main(int argc, char** argv) {
    return kelbrin::cli::run(std::vector<std::string>(argv + 1, argv + argc));
}
