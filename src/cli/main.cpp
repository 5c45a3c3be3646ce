// kelbrin-tasks: the tasks of every registered folder on the command line, a desktop reminder of
// what is due, the opening of shortcut files, and done, hold and postpone from the terminal with
// the window's own operations and journal.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/agenda.h"
#include "cli/agenda_order.h"
#include "cli/calendar.h"
#include "cli/journal_view.h"
#include "cli/options.h"
#include "cli/overlap.h"
#include "cli/undo.h"
#include "journal/journal.h"
#include "operations/open_done_pending.h"
#include "operations/postpone.h"
#include "platform/apart.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/dirs.h"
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

// A name or path as the terminal shows it: control characters as '?'.
std::string shown(std::string_view text) {
    std::string out;
    append_shown(out, text);
    return out;
}

int fail(const std::string& message, int status = FAILED) {
    write_errors("kelbrin-tasks: " + shown(message) + "\n");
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

// The path as given, made absolute against the working folder, as the window's task list and
// the journal hold paths.
std::string absolute(const std::string& path) {
    if (is_absolute_path(path)) return path;
    return tidy_path(join_path(current_dir(), path));
}

// What one walk of a folder gathers.
struct Gathering {
    std::string_view folder;
    std::span<const std::string> left_out;  // sub-trees that another folder lists
    std::optional<Date> limit;              // the latest due date kept, past the walk's filter
    TextStore paths;
    TaskList tasks;
};

// The walks of one folder, on a thread of their own: a folder on a share that stops answering
// holds its thread as long as the share does, so the thread owns all that it reads and writes.
struct FolderGathering {
    std::string folder;
    FolderWalk plan;
    std::string filter;
    Date today;
    std::optional<Date> limit;
    std::deque<Gathering> walks;  // stays where it is as it grows: each walk holds its own
    bool complete = true;         // false when the folder could not be read
};

struct Gathered {
    std::vector<std::shared_ptr<FolderGathering>> folders;
    std::vector<const Task*> tasks;   // sorted
    std::vector<std::string> silent;  // folders that did not answer within the bound
    bool complete = true;             // false when a folder could not be read
};

// Keeps a task the walk found: its path is copied, its due date already read.
bool keep_task(void* context, const FoundTask& found) {
    auto& gathering = *static_cast<Gathering*>(context);
    if (gathering.limit && found.due > *gathering.limit) return true;
    for (const std::string& tree : gathering.left_out) {
        if (lies_within(found.path, tree)) return true;
    }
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

// The latest due date that --within past a week keeps: dated files only.
std::optional<Date> within_limit(const Options& options, Date today) {
    if (!options.within_days) return std::nullopt;
    return std::min(add_days(today, *options.within_days), Date{2099, 12, 31});
}

bool found_nothing(const FolderGathering& job) {
    for (const Gathering& walk : job.walks) {
        if (!walk.tasks.all().empty()) return false;
    }
    return true;
}

// Whether the walks found nothing, in a folder that holds nothing at all: the empty mount
// point that a share's client leaves when it ends reads so, and is no list of tasks.
bool found_nothing_in_empty(const FolderGathering& job) {
    return found_nothing(job) && is_empty_folder(job.folder);
}

// Why the folder gives no list: false when it is a folder that can be listed.
bool unreadable(const std::string& folder) {
    if (!is_directory(folder)) {
        auto error = lookup_error(folder);
        fail(error ? "cannot read " + folder + ": " + *error : "not a folder: " + folder);
        return true;
    }
    if (auto error = folder_listing_error(folder)) {
        fail("cannot read " + folder + ": " + *error);
        return true;
    }
    return false;
}

void walk_tasks(FolderGathering& job, WalkFailure& failure) {
    std::vector<void*> contexts;
    for (size_t w = walks_at_once(); w > 0; --w) {
        Gathering& walk = job.walks.emplace_back();
        walk.folder = job.folder;
        walk.left_out = job.plan.left_out;
        walk.limit = job.limit;
        contexts.push_back(&walk);
    }
    for_each_task_shared(job.folder, job.filter, job.today, keep_task, contexts, &failure);
}

// The walk goes first: a folder that gave tasks was there and could be listed, and a share is
// spared the round trips of asking so beforehand. A folder that gave none, or failed at its
// top, is asked why, as the walk passes over a folder that is missing or not ours to read.
void walk_folder(FolderGathering& job) {
    const std::string& folder = job.folder;
    WalkFailure failure;
    if (job.plan.walked) walk_tasks(job, failure);
    if ((found_nothing(job) || failure.folder == folder) && unreadable(folder)) {
        job.complete = false;
    } else if (!failure.folder.empty()) {
        fail("cannot list " + failure.folder + ": " + failure.error);
        job.complete = false;
    } else if (job.plan.walked && found_nothing_in_empty(job)) {
        fail("warning: " + folder + " is empty: is the share it lies on mounted?", OK);
    }
}

// How long a folder is waited for: `bound` at most, when there is one; past `announce`, a
// person at the terminal is told which folder it is.
struct Patience {
    std::optional<std::chrono::seconds> bound;
    std::chrono::seconds announce;
};

constexpr std::chrono::seconds ANNOUNCE_AFTER{2};
constexpr std::chrono::seconds NOTIFY_BOUND{20};

// Whether a thread's work has ended, which the thread that waits for it is told.
struct Ending {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
};

// Runs `work`, which asks the file system about `folder`, on a thread and waits for it; false
// when the bound passed first, the thread then left to the share with all that `work` holds.
bool waited_for(const std::string& folder, const std::function<void()>& work,
                const Patience& patience) {
    auto ending = std::make_shared<Ending>();
    std::thread worker;
    try {
        worker = std::thread([ending, work] {
            work();
            std::lock_guard hold(ending->lock);
            ending->done = true;
            ending->ended.notify_all();
        });
    } catch (const std::system_error&) {
        work();
        return true;
    }
    std::unique_lock hold(ending->lock);
    auto is_done = [&] { return ending->done; };
    const auto start = std::chrono::steady_clock::now();
    if (!ending->ended.wait_for(hold, patience.announce, is_done) && errors_are_terminal()) {
        write_errors("kelbrin-tasks: waiting for " + shown(folder) + "\n");
    }
    bool done = patience.bound ? ending->ended.wait_until(hold, start + *patience.bound, is_done)
                               : (ending->ended.wait(hold, is_done), true);
    hold.unlock();
    if (done) {
        worker.join();
    } else {
        worker.detach();
    }
    return done;
}

// Every task that the filter lets through, one folder after another, sorted, each file once.
// Only the tasks that pass are kept, so memory follows the agenda, not the trees. Each folder is
// asked on a thread of its own, first for its names, then for its tasks: one that does not
// answer within the bound is left out and named.
Gathered gather(const std::vector<std::string>& folders, const Options& options, Date today,
                const Patience& patience) {
    Gathered gathered;
    auto silent = [&](const std::string& folder) {
        fail("no answer from " + folder + " within " + std::to_string(patience.bound->count()) +
             " s: left out");
        gathered.silent.push_back(folder);
        gathered.complete = false;
    };
    std::vector<std::string> answered;
    std::vector<FolderName> names;
    for (const auto& folder : folders) {
        auto name = std::make_shared<FolderName>();
        auto resolve = [name, folder, given = absolute(folder)] {
            *name = {given, resolved_path(given).value_or(given), file_identity(folder)};
        };
        if (!waited_for(folder, resolve, patience)) {
            silent(folder);
            continue;
        }
        answered.push_back(folder);
        names.push_back(*name);
    }
    const auto plan = plan_walks(names, is_symbolic_link);
    std::vector<std::span<const Task>> lists;
    for (size_t i = 0; i < answered.size(); ++i) {
        auto job = std::make_shared<FolderGathering>();
        job->folder = answered[i];
        job->plan = plan[i];
        job->filter = options.filter;
        job->today = today;
        job->limit = within_limit(options, today);
        if (!waited_for(
                answered[i], [job] { walk_folder(*job); }, patience)) {
            silent(answered[i]);
            continue;
        }
        gathered.complete = gathered.complete && job->complete;
        for (const Gathering& walk : job->walks) lists.push_back(walk.tasks.all());
        gathered.folders.push_back(std::move(job));
    }
    gathered.tasks = sorted_tasks(lists);
    return gathered;
}

// JSON, NUL-ended paths, or lines: coloured only on a terminal and without NO_COLOR.
ListForm list_form(const Options& options) {
    if (options.json) return ListForm::json;
    if (options.print0) return ListForm::print0;
    bool colour = !environment_value("NO_COLOR") && output_shows_colour();
    return colour ? ListForm::coloured_lines : ListForm::lines;
}

int run_list(const Options& options, const std::vector<std::string>& folders, Date today) {
    if (folders.empty()) fail("no folders: register some in Kelbrin, or give --folder", OK);
    Gathered gathered = gather(folders, options, today, {std::nullopt, ANNOUNCE_AFTER});
    if (!write_tasks(gathered.tasks, today, list_form(options), write_output)) {
        return fail("cannot write the list");
    }
    return gathered.complete ? OK : FAILED;
}

// The notification's button "Open" starts the window, the program beside this one.
void open_window() {
    try {
        start_detached(join_path(program_dir(), std::string("kelbrin") + PROGRAM_SUFFIX));
    } catch (const std::exception& e) {
        fail(std::string("cannot open the window: ") + e.what());
    }
}

// The notification with the folders that did not answer named first; their lines alone where
// the body cannot hold the tasks' too (UTF-8 bytes are never fewer than UTF-16 units).
Notification naming_silent(const std::optional<Notification>& due,
                           const std::vector<std::string>& silent, const NotificationStyle& style) {
    std::string named;
    for (const std::string& folder : silent) {
        if (!named.empty()) named += "\n";
        named += (style.japanese ? "応答なし: " : "No answer from ") + markup_escaped(folder);
    }
    if (!due) {
        return {style.japanese ? "Kelbrin: 応答のないフォルダ" : "Kelbrin: a folder did not answer",
                named, false};
    }
    Notification both = *due;
    std::string body = named + "\n" + due->body;
    both.body = body.size() <= style.body_limit ? body : named;
    return both;
}

int run_notify(const Options& options, const std::vector<std::string>& folders, Date today) {
    Gathered gathered = gather(folders, options, today, {NOTIFY_BOUND, ANNOUNCE_AFTER});
    const NotificationStyle style = notification_style();
    auto due = due_notification(gathered.tasks, today, style);
    if (!gathered.silent.empty()) due = naming_silent(due, gathered.silent, style);
    if (due) {
        try {
            send_notification(
                {"Kelbrin", "kelbrin", due->summary, due->body, due->overdue, "Open", open_window});
        } catch (const std::exception& e) {
            return fail(e.what());
        }
    }
    return gathered.complete ? OK : FAILED;
}

// A task's address in the calendar: its file URL; for a shortcut, its target's (a web address
// as it is), or the shortcut's own where the target is no path of this system.
std::string task_url(const Task& task) {
    std::string path(task.path);
    if (is_shortcut_item(path)) {
        try {
            std::string target = CreateShortCut(path).target_path();
            if (is_web_address(target)) return target;
            if (!target.empty() && path_style_of(target) == NATIVE_PATH_STYLE &&
                is_absolute_path(target)) {
                return file_url(target);
            }
        } catch (const std::exception&) {
            // An unreadable shortcut is still a task: its own address stands.
        }
    }
    return file_url(path);
}

int run_calendar(const Options& options, const std::vector<std::string>& folders, Date today) {
    // Waited for as long as the shares take: a feed without a silent folder's tasks would
    // replace one that has them.
    Gathered gathered = gather(folders, options, today, {std::nullopt, ANNOUNCE_AFTER});
    FeedOptions feed{format_time(utc_now(), "%Y%m%dT%H%M%SZ"), options.todo, task_url};
    std::string text = calendar_feed(gathered.tasks, feed);
    if (options.output.empty()) {
        if (!write_output(text)) return fail("cannot write the calendar");
    } else {
        try {
            replace_file_atomically(options.output, text);
        } catch (const std::exception& e) {
            return fail("cannot write " + options.output + ": " + e.what());
        }
    }
    return gathered.complete ? OK : FAILED;
}

// Opens the shortcut's target; the reason when it cannot.
std::optional<std::string> open_failure(const std::string& shortcut) {
    if (!path_exists(shortcut)) return "no such file: " + shortcut;
    if (!is_shortcut_item(shortcut)) return "not a shortcut file (.lnk): " + shortcut;
    std::string target;
    try {
        target = openable_target(shortcut);
    } catch (const std::exception& e) {
        return e.what();
    }
    try {
        open_shortcut_with_desktop_waiting(shortcut, target);
    } catch (const std::exception& e) {
        return "cannot open " + target + ": " + e.what();
    }
    return std::nullopt;
}

// A failure goes to standard error, and where nobody reads that (a double click in a file
// manager) to the desktop as well.
int run_open(const std::string& shortcut) {
    auto failure = open_failure(absolute(shortcut));
    if (!failure) return OK;
    fail(*failure);
    if (!errors_are_terminal()) {
        try {
            DesktopNotification note;
            note.application = "Kelbrin";
            note.desktop_entry = "kelbrin";
            note.summary = "Kelbrin: cannot open " + file_name(shortcut);
            note.body = markup_escaped(*failure);
            send_notification(note);
        } catch (const std::exception&) {
            // Standard error has it.
        }
    }
    return FAILED;
}

// The clock's time on `today`: the date that done files by and that the journal records.
std::tm time_on(Date today) {
    std::tm now = local_now();
    now.tm_year = today.year - 1900;
    now.tm_mon = today.month - 1;
    now.tm_mday = today.day;
    return now;
}

// The new due date of a task that is postponed.
std::optional<Date> postponed_due(const Options& options, const std::string& task, Date today) {
    if (options.postpone_to) return options.postpone_to;
    Date from = due_date(file_name_view(task)).value_or(today);
    Date due = add_days(from, *options.postpone_by);
    if (due.year < 2000 || due.year > 2099) return std::nullopt;
    return due;
}

// The file was moved, but the journal lacks its entry (which the diagnostic log names): the
// command failed in part, as an undo cannot find the move.
int journal_failure(const std::string& task, const std::string& why) {
    return fail("moved " + task + ", but the journal entry could not be written: " + why);
}

// Done, hold or postpone, file by file: one line for each, on standard output when it moved.
int run_moves(const Options& options, Date today) {
    const std::tm now = time_on(today);
    int status = OK;
    for (const std::string& given : options.files) {
        std::string task = absolute(given);
        if (!path_exists(task)) {
            status = fail("no such file: " + given);
            continue;
        }
        if (is_directory(task)) {
            status = fail("not a file: " + given);
            continue;
        }
        MoveOutcome outcome;
        if (options.command == Command::postpone) {
            auto due = postponed_due(options, task, today);
            if (!due) {
                status = fail("the new due date of " + given + " is not in 2000 to 2099");
                continue;
            }
            outcome = postpone_task(task, *due, now);
        } else {
            bool done = options.command == Command::done;
            outcome = file_task(done ? FilingKind::done : FilingKind::pending, task, now);
        }
        switch (outcome.state) {
            case MoveOutcome::moved:
                if (!write_output(shown(task) + " -> " + shown(outcome.to) + "\n")) status = FAILED;
                if (auto loss = take_journal_loss()) status = journal_failure(task, *loss);
                break;
            case MoveOutcome::in_place:
                fail("left as it is: " + task, OK);
                break;
            case MoveOutcome::failed:
                status = fail("cannot move " + task + " to " + outcome.to + ": " + outcome.error);
                break;
        }
    }
    return status;
}

int run_journal(const Options& options) {
    auto path = journal_path();
    if (!path) return fail(std::string("no data folder: ") + DATA_DIR_UNSET);
    std::optional<std::string> bytes;
    try {
        bytes = read_whole_file(*path);
    } catch (const std::exception& e) {
        return fail(std::string("cannot read the journal: ") + e.what());
    }
    if (!bytes) return options.json ? (write_output("[\n]\n") ? OK : FAILED) : OK;
    auto lines = split_lines(*bytes);
    auto entries = journal_entries(lines);
    if (options.last && *options.last < entries.size()) {
        entries = entries.subspan(entries.size() - *options.last);
    }
    int status = OK;
    std::string out = options.json ? "[" : "";
    bool first = true;
    for (const std::string_view& entry : entries) {
        auto text = cp932_decode(entry);
        size_t line = static_cast<size_t>(&entry - lines.data()) + 1;
        if (!text) {
            status = fail("line " + std::to_string(line) + " of the journal is not code page 932");
            continue;
        }
        if (!is_entry_line(*text)) {
            status = fail("line " + std::to_string(line) + " of the journal is not an entry");
            continue;
        }
        if (options.json) {
            out += first ? "\n" : ",\n";
            out += entry_json(*text);
        } else {
            append_entry_line(out, *text);
        }
        first = false;
    }
    if (options.json) out += "\n]\n";
    return write_output(out) ? status : FAILED;
}

// The outcome also goes to the desktop where nobody reads standard error: the desktop entry's
// action and the Start-menu shortcut run undo without a terminal.
void notify_undo(const std::string& summary, const std::string& lines, bool refused) {
    if (errors_are_terminal()) return;
    try {
        DesktopNotification note;
        note.application = "Kelbrin";
        note.desktop_entry = "kelbrin";
        note.summary = "Kelbrin: " + summary;
        note.body = markup_escaped(lines);
        note.critical = refused;
        send_notification(note);
    } catch (const std::exception&) {
        // Standard output and error have it.
    }
}

// "済 <from> → <to>", the trash standing for `to` where the result went there.
std::string step_text(const UndoStep& step) {
    return step.word + " " + shown(step.from) + " → " +
           (step.to.empty() ? "trash" : shown(step.to));
}

int run_undo(const Options& options) {
    UndoRun run = undo_last(options.last.value_or(1), options.dry_run);
    if (!run.error.empty()) {
        notify_undo("nothing taken back", run.error, true);
        return fail(run.error);
    }
    if (run.steps.empty()) {
        // A balloon without text does not show.
        notify_undo("nothing to take back", "The journal holds no operation to take back.", false);
        return write_output("nothing to take back\n") ? OK : FAILED;
    }
    const std::string done = options.dry_run ? "would take back: " : "taken back: ";
    std::string out, errors, shown_lines;
    for (const UndoStep& step : run.steps) {
        if (step.refusal) {
            std::string line = "not taken back: " + step_text(step) + ": " + shown(*step.refusal);
            errors += "kelbrin-tasks: " + line + "\n";
            shown_lines += line + "\n";
        } else {
            out += done + step_text(step) + "\n";
            shown_lines += done + step_text(step) + "\n";
        }
        // A later undo would not know it was taken back: that is no success.
        if (!step.unjournaled.empty()) {
            std::string line = "no 取消 entry for " + step_text(step) + ": " + step.unjournaled;
            errors += "kelbrin-tasks: " + line + "\n";
            shown_lines += line + "\n";
        }
    }
    const bool refused = !errors.empty();
    if (!options.dry_run)
        notify_undo(refused ? "not taken back" : "taken back", shown_lines, refused);
    bool written = write_output(out) && (errors.empty() || write_errors(errors));
    return written && !refused ? OK : FAILED;
}

int run_folders() {
    auto folders = registered_folders();
    if (!folders) return FAILED;
    std::string out;
    for (const auto& folder : *folders) out += shown(folder) + "\n";
    return write_output(out) ? OK : FAILED;
}

int run(const std::vector<std::string>& arguments) {
    Parsed parsed = parse_arguments(arguments);
    const Options& options = parsed.options;
    if (!parsed.error.empty()) {
        write_errors("kelbrin-tasks: " + parsed.error + "\n" + usage(options.command));
        return USAGE;
    }
    if (options.help) return write_output(usage(options.command)) ? OK : FAILED;
    if (options.version) return write_output("kelbrin-tasks " KELBRIN_VERSION "\n") ? OK : FAILED;
    const Date today = options.today.value_or(local_today());
    switch (options.command) {
        case Command::open:
            return run_open(options.files.front());
        case Command::done:
        case Command::hold:
        case Command::postpone:
            return run_moves(options, today);
        case Command::journal:
            return run_journal(options);
        case Command::folders:
            return run_folders();
        case Command::undo:
            return run_undo(options);
        default:
            break;
    }
    auto folders = options.folders.empty() ? registered_folders() : options.folders;
    if (!folders) return FAILED;
    if (options.command == Command::list) return run_list(options, *folders, today);
    if (options.command == Command::calendar) return run_calendar(options, *folders, today);
    return run_notify(options, *folders, today);
}

}  // namespace
}  // namespace kelbrin::cli

int main(int argc, char** argv) {
    const auto arguments = kelbrin::command_arguments(argc, argv);
    return kelbrin::run_apart([&] { return kelbrin::cli::run(arguments); });
}
