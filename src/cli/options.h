// The command line of kelbrin-tasks: a subcommand and its options.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tasks/due.h"

namespace kelbrin::cli {

enum class Command { none, list, notify, open };

struct Options {
    Command command = Command::none;
    bool help = false;     // --help, for the command or the subcommand
    bool version = false;  // --version
    // The due filter in the window's own values: "失" (overdue and today), "1" to "7", "全", "保".
    std::string filter = "失";
    std::vector<std::string> folders;  // --folder, in order; empty: the registered folders
    bool json = false;
    std::string shortcut;  // the file that `open` opens
};

struct Parsed {
    Options options;
    std::string error;  // a usage error when not empty
};

// Parses the arguments after the program name.
Parsed parse_arguments(const std::vector<std::string>& arguments);

// The usage text of the command, or of one subcommand.
std::string usage(Command command);

// A date written "YYYY-MM-DD" that names a calendar day.
std::optional<Date> parse_iso_date(const std::string& text);

}  // namespace kelbrin::cli
