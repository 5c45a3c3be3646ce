// kelbrin-tasks: the tasks of every registered folder on the command line, a desktop reminder of
// what is due, the opening of shortcut files, and done, hold and postpone from the terminal with
// the window's own operations and journal. Each command gives the exit status: 0 done, 1 error,
// 2 usage error; its output goes to standard output, its failures to standard error.
#pragma once
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/agenda.h"
#include "cli/options.h"
#include "cli/overlap.h"

namespace kelbrin::cli {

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

// How long a folder is waited for: `bound` at most, when there is one; past `announce`, a
// person at the terminal is told which folder it is.
struct Patience {
    std::optional<std::chrono::seconds> bound;
    std::chrono::seconds announce;
};

// Every task that the filter lets through, one folder after another, sorted, each file once.
// Only the tasks that pass are kept, so memory follows the agenda, not the trees. Each folder is
// asked on a thread of its own, first for its names, then for its tasks: one that does not
// answer within the bound is left out and named.
Gathered gather(const std::vector<std::string>& folders, const Options& options, Date today,
                const Patience& patience);

// The commands, each on the registered or given folders as `run` finds them.
int run_list(const Options& options, const std::vector<std::string>& folders, Date today);
int run_notify(const Options& options, const std::vector<std::string>& folders, Date today);
int run_calendar(const Options& options, const std::vector<std::string>& folders, Date today);
int run_open(const std::string& shortcut);
int run_moves(const Options& options, Date today);  // done, hold and postpone
int run_journal(const Options& options);
int run_undo(const Options& options);
int run_folders();

// The whole command for its arguments (without the program's name).
int run(const std::vector<std::string>& arguments);

}  // namespace kelbrin::cli
