#include "cli/options.h"

namespace kelbrin::cli {
namespace {

std::optional<Command> command_named(const std::string& name) {
    if (name == "list") return Command::list;
    if (name == "notify") return Command::notify;
    if (name == "open") return Command::open;
    return std::nullopt;
}

// The value of an option given as "--name VALUE" or "--name=VALUE"; advances `at` past it.
std::optional<std::string> option_value(const std::vector<std::string>& arguments, size_t& at,
                                        const std::string& name) {
    const std::string& argument = arguments[at];
    if (argument.starts_with(name + "=")) return argument.substr(name.size() + 1);
    if (argument != name || at + 1 >= arguments.size()) return std::nullopt;
    return arguments[++at];
}

bool is_option(const std::string& argument, const std::string& name) {
    return argument == name || argument.starts_with(name + "=");
}

// Takes one option of `list` or `notify`; returns the usage error, or "".
std::string take_option(const std::vector<std::string>& arguments, size_t& at, Options& o,
                        bool& filter_given) {
    const std::string& argument = arguments[at];
    bool listing = o.command == Command::list;
    auto set_filter = [&](std::string filter) {
        if (filter_given) return std::string("--within, --all and --on-hold exclude each other");
        filter_given = true;
        o.filter = std::move(filter);
        return std::string();
    };
    if (is_option(argument, "--folder")) {
        auto value = option_value(arguments, at, "--folder");
        if (!value || value->empty()) return "--folder needs a folder";
        o.folders.push_back(*value);
        return "";
    }
    if (listing && is_option(argument, "--within")) {
        auto value = option_value(arguments, at, "--within");
        if (!value || value->size() != 1 || (*value)[0] < '0' || (*value)[0] > '7') {
            return "--within needs a number of days from 0 to 7";
        }
        return set_filter(*value == "0" ? "失" : *value);
    }
    if (listing && argument == "--all") return set_filter("全");
    if (listing && argument == "--on-hold") return set_filter("保");
    if (listing && argument == "--json") {
        o.json = true;
        return "";
    }
    return "unrecognized argument: " + argument;
}

}  // namespace

Parsed parse_arguments(const std::vector<std::string>& arguments) {
    Parsed parsed;
    Options& o = parsed.options;
    bool filter_given = false;
    bool shortcut_given = false;
    for (size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument == "--help" || argument == "-h") {
            o.help = true;
        } else if (argument == "--version" && o.command == Command::none) {
            o.version = true;
        } else if (o.command == Command::none) {
            auto command = command_named(argument);
            if (!command) return {o, "unknown command: " + argument};
            o.command = *command;
        } else if (o.command == Command::open && !shortcut_given && !argument.starts_with("-")) {
            o.shortcut = argument;
            shortcut_given = true;
        } else if (o.command != Command::open) {
            std::string error = take_option(arguments, at, o, filter_given);
            if (!error.empty()) return {o, error};
        } else {
            return {o, "unrecognized argument: " + argument};
        }
    }
    if (o.help || o.version) return parsed;
    if (o.command == Command::none) return {o, "a command is needed: list, notify or open"};
    if (o.command == Command::open && !shortcut_given) return {o, "open needs a shortcut file"};
    return parsed;
}

std::string usage(Command command) {
    switch (command) {
        case Command::list:
            return "usage: kelbrin-tasks list [--within N | --all | --on-hold] [--folder PATH]... "
                   "[--json]\n"
                   "Lists the tasks of every registered folder, sorted by due date then path:\n"
                   "due date, days left (negative when overdue), folder, path in the folder.\n"
                   "  --within N     due within N days (0 to 7); default: overdue and today\n"
                   "  --all          every file, also those without a due date\n"
                   "  --on-hold      only files directly in a \"保留\" folder\n"
                   "  --folder PATH  this folder instead of the registered ones (repeatable)\n"
                   "  --json         a JSON array, one object per task and line\n";
        case Command::notify:
            return "usage: kelbrin-tasks notify [--folder PATH]...\n"
                   "Shows one desktop notification of the overdue tasks and today's;\n"
                   "none when nothing is due.\n"
                   "  --folder PATH  this folder instead of the registered ones (repeatable)\n";
        case Command::open:
            return "usage: kelbrin-tasks open FILE.lnk\n"
                   "Opens the target of a shortcut file with the desktop's program for it\n"
                   "(a web address in the browser).\n";
        case Command::none:
            break;
    }
    return "usage: kelbrin-tasks COMMAND [OPTIONS]\n"
           "The tasks of Kelbrin's registered folders: files named after their due date "
           "(YYMMDD).\n"
           "Commands:\n"
           "  list    list the tasks that are due, from every registered folder\n"
           "  notify  a desktop notification of the overdue tasks and today's\n"
           "  open    open the target of a shortcut file (.lnk)\n"
           "Options: --help (also after a command), --version\n"
           "Exit status: 0 done, 1 error, 2 usage error.\n";
}

std::optional<Date> parse_iso_date(const std::string& text) {
    auto digits = [&](size_t from, size_t count) {
        int value = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    Date date{digits(0, 4), digits(5, 2), digits(8, 2)};
    if (date.year < 0 || !is_calendar_date(date)) return std::nullopt;
    return date;
}

}  // namespace kelbrin::cli
