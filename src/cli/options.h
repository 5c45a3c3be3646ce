// The command line of kelbrin-tasks: a subcommand and its options.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tasks/due.h"

namespace kelbrin::cli {

enum class Command {
    none,
    list,
    notify,
    open,
    done,
    hold,
    postpone,
    journal,
    folders,
    calendar,
    undo
};

struct Options {
    Command command = Command::none;
    bool help = false;     // --help, for the command or the subcommand
    bool version = false;  // --version
    // The due filter in the window's own values: "失" (overdue and today), "1" to "7", "全", "保".
    std::string filter{OVERDUE_FILTER};
    // --within past a week: the filter is "全" and only files due within this many days stay.
    std::optional<int> within_days;
    std::vector<std::string> folders;  // --folder, in order; empty: the registered folders
    bool json = false;
    bool print0 = false;              // --print0: full paths ended by NUL
    std::optional<Date> today;        // --today; else the clock's date
    std::vector<std::string> files;   // what open, done, hold and postpone act on
    std::optional<Date> postpone_to;  // --to YYMMDD
    std::optional<int> postpone_by;   // --by DAYS
    std::optional<size_t> last;       // journal and undo --last N
    std::string output;               // calendar -o FILE; empty: standard output
    bool todo = false;                // calendar --todo
    bool dry_run = false;             // undo --dry-run
};

struct Parsed {
    Options options;
    std::string error;  // a usage error when not empty
};

// Parses the arguments after the program name. A repeated option takes its last value; "--"
// ends the options.
Parsed parse_arguments(const std::vector<std::string>& arguments);

// The usage text of the command, or of one subcommand.
std::string usage(Command command);

// A date written "YYYY-MM-DD" that names a calendar day.
std::optional<Date> parse_iso_date(const std::string& text);

}  // namespace kelbrin::cli
