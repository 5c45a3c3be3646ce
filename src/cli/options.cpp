/*
 * Turns the words after the program name into a Parsed value and supplies the help texts.
 * parse_arguments builds a Parser, whose run walks the arguments with the index at_: the first
 * word that is not a general option picks the command, which decides whether later words are files
 * or go to take_option. value can move at_ on, so the loop and the option code share that index.
 * The first error in error_ ends the loop; without one, and without a help or version request,
 * final_check looks for what the command still lacks.
 */
#include "cli/options.h"

#include <algorithm>

namespace kelbrin::cli {
namespace {

struct Named {
    const char* name;
    Command command;
};

// Command::none has no entry, so no typed word can yield it, and run can use it to mean that no
// command has been chosen yet.
constexpr Named COMMANDS[] = {
    {"list", Command::list},       {"notify", Command::notify},   {"open", Command::open},
    {"done", Command::done},       {"hold", Command::hold},       {"postpone", Command::postpone},
    {"journal", Command::journal}, {"folders", Command::folders}, {"calendar", Command::calendar},
    {"undo", Command::undo},
};

std::optional<Command> command_named(const std::string& name) {
    for (const Named& named : COMMANDS) {
        if (name == named.name) return named.command;
    }
    return std::nullopt;
}

bool takes_files(Command command) {
    return command == Command::open || command == Command::done || command == Command::hold ||
           command == Command::postpone;
}

bool takes_today(Command command) {
    return command == Command::list || command == Command::notify || command == Command::done ||
           command == Command::postpone || command == Command::calendar;
}

// Days beyond this reach past the last date a file name can carry: counting stops here.
constexpr int MOST_DAYS = 100000;

// A number of days written as decimal digits, with a leading '-' when `signed_days`.
std::optional<int> days_of(const std::string& text, bool signed_days) {
    // Without `signed_days` the '-' stays in `digits` and fails the digit test, so "-3" is refused
    // for --within but gives -3 for --by.
    bool negative = signed_days && text.starts_with("-");
    std::string digits = negative ? text.substr(1) : text;
    // The empty test is needed because all_of is true for an empty range: without it "" and, for
    // signed days, a lone "-" would count as 0.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int days = 0;
    // Capping after each digit, not at the end, keeps the product from overflowing: the largest
    // intermediate value is 100000 * 10 + 9 = 1000009. So "250000" goes 2, 25, 250, 2500, 25000,
    // 100000 and still counts as a valid number.
    for (char c : digits) days = std::min(days * 10 + (c - '0'), MOST_DAYS);
    return negative ? -days : days;
}

// A date written as six digits YYMMDD that names a calendar day of 2000 to 2099.
std::optional<Date> parse_yymmdd(const std::string& text) {
    if (text.size() != 6) return std::nullopt;
    return due_date(text);
}

// Good for one run: run resets only at_, while o_, error_ and filter_option_ keep what an earlier
// run left. The argument vector is held by reference and must outlive the parser.
class Parser {
  public:
    explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    Parsed run() {
        bool options_ended = false;
        for (at_ = 0; at_ < arguments_.size() && error_.empty(); ++at_) {
            const std::string& argument = arguments_[at_];
            // Only the first "--" is a marker; a later one is an ordinary word, so "done -- --"
            // names a file "--". The marker may also precede the command, which is still needed
            // after it.
            if (!options_ended && argument == "--") {
                options_ended = true;
            } else if (!options_ended && (argument == "--help" || argument == "-h")) {
                // The loop goes on after --help, so "--help list" still records the command, and a
                // bad argument further on is still reported as an error.
                o_.help = true;
            } else if (!options_ended && argument == "--version" && o_.command == Command::none) {
                o_.version = true;
            } else if (o_.command == Command::none) {
                // Until a command is chosen, every other word is tried as its name, so a command's
                // options must follow it: "--all list" ends with "unknown command: --all".
                auto command = command_named(argument);
                if (!command) return {o_, "unknown command: " + argument};
                o_.command = *command;
                // A calendar holds every dated task unless a filter says otherwise.
                if (o_.command == Command::calendar) o_.filter = ALL_FILTER;
            } else if ((options_ended || !argument.starts_with("-")) && takes_files(o_.command)) {
                o_.files.push_back(argument);
            } else if (options_ended) {
                // take_option must not see this word, or "list -- --all" would set the filter in
                // spite of the "--".
                error_ = "unrecognized argument: " + argument;
            } else {
                take_option();
            }
        }
        // Errors win over help and version, and both of these skip final_check, so "open --help"
        // needs no file.
        if (!error_.empty()) return {o_, error_};
        if (o_.help || o_.version) return {o_, ""};
        return {o_, final_check()};
    }

  private:
    // Holds the checks that need the whole command line, since files and options may come in
    // either order. An empty result means no error, as with error_.
    std::string final_check() const {
        switch (o_.command) {
            case Command::none:
                return "a command is needed: list, notify, open, done, hold, postpone, journal, "
                       "folders, calendar or undo";
            case Command::open:
                if (o_.files.size() != 1) return "open needs one shortcut file";
                break;
            case Command::done:
            case Command::hold:
                if (o_.files.empty()) return "a file is needed";
                break;
            case Command::postpone:
                if (o_.files.empty()) return "a file is needed";
                // take_option has already refused the two together, so only the case of neither is
                // left. "--by 0" counts as given, since the optionals are tested and not their
                // values.
                if (!o_.postpone_to && !o_.postpone_by) return "postpone needs --to or --by";
                break;
            default:
                break;
        }
        return "";
    }

    // The "=" in the prefix test keeps apart options that begin alike: without it "--today" would
    // match "--to". Plain switches are compared directly instead, so "--all=1" is unrecognized.
    bool is(const char* name) const {
        const std::string& argument = arguments_[at_];
        return argument == name || argument.starts_with(std::string(name) + "=");
    }

    // The value of "--name VALUE" or "--name=VALUE"; advances past it.
    std::optional<std::string> value(const char* name) {
        const std::string& argument = arguments_[at_];
        size_t length = std::string(name).size();
        // Relies on the caller having matched `name` first; only the character after it is looked
        // at. "--by=-3" gives "-3", and "--folder=" gives an empty string, not nullopt, so callers
        // that need text test for both.
        if (argument.size() > length && argument[length] == '=') return argument.substr(length + 1);
        if (at_ + 1 >= arguments_.size()) return std::nullopt;
        // The next word is taken whatever it looks like, so "--by -3" works and "--folder --all"
        // names a folder "--all". Moving at_ keeps run from reading the value again as an
        // argument.
        return arguments_[++at_];
    }

    // The filter options exclude each other; one of them repeated takes its last value.
    void set_filter(const char* option, std::string_view filter,
                    std::optional<int> beyond_week = {}) {
        if (filter_option_ != nullptr && std::string(filter_option_) != option) {
            error_ = "--within, --all and --on-hold exclude each other";
            return;
        }
        filter_option_ = option;
        o_.filter = filter;
        // Written even when empty: after "--within 30 --within 3" the limit of 30 days must not
        // remain beside the filter "3".
        o_.within_days = beyond_week;
    }

    // Each branch but the last tests the command along with the option, so an option of another
    // command falls through and is refused. After value has run, arguments_[at_] may be the value
    // and no longer the option.
    void take_option() {
        const Command c = o_.command;
        const bool calendar = c == Command::calendar;
        const bool listing = c == Command::list || calendar;
        if ((listing || c == Command::notify) && is("--folder")) {
            auto folder = value("--folder");
            if (!folder || folder->empty()) return fail("--folder needs a folder");
            o_.folders.push_back(*folder);
        } else if (takes_today(c) && is("--today")) {
            auto text = value("--today");
            auto date = text ? parse_iso_date(*text) : std::nullopt;
            if (!date) return fail("--today needs a date YYYY-MM-DD");
            o_.today = date;
        } else if (listing && is("--within")) {
            auto text = value("--within");
            auto days = text ? days_of(*text, false) : std::nullopt;
            if (!days) return fail("--within needs a number of days, 0 or more");
            if (*days == 0) return set_filter("--within", OVERDUE_FILTER);
            // Up to a week the number itself is the filter: 5 gives "5" and no day limit. Above
            // that, 30 gives ALL_FILTER with within_days = 30.
            if (*days <= 7) return set_filter("--within", std::to_string(*days));
            set_filter("--within", ALL_FILTER, days);
        } else if (listing && arguments_[at_] == "--all") {
            set_filter("--all", ALL_FILTER);
        } else if (listing && arguments_[at_] == "--on-hold") {
            set_filter("--on-hold", PENDING_FILTER);
        } else if (calendar && (is("--output") || arguments_[at_] == "-o")) {
            // value looks for '=' right after the name, so it needs the spelling that was matched:
            // with "-o" it would miss the '=' in "--output=FILE".
            auto file = value(arguments_[at_] == "-o" ? "-o" : "--output");
            if (!file || file->empty()) return fail("-o needs a file");
            o_.output = *file;
        } else if (calendar && arguments_[at_] == "--todo") {
            o_.todo = true;
        } else if ((c == Command::list || c == Command::journal) && arguments_[at_] == "--json") {
            if (o_.print0) return fail("--json and --print0 exclude each other");
            o_.json = true;
        } else if (c == Command::list &&
                   (arguments_[at_] == "--print0" || arguments_[at_] == "-0")) {
            if (o_.json) return fail("--json and --print0 exclude each other");
            o_.print0 = true;
        } else if (c == Command::postpone && is("--to")) {
            auto text = value("--to");
            auto date = text ? parse_yymmdd(*text) : std::nullopt;
            if (!date) return fail("--to needs a date YYMMDD");
            if (o_.postpone_by) return fail("--to and --by exclude each other");
            o_.postpone_to = date;
        } else if (c == Command::postpone && is("--by")) {
            auto text = value("--by");
            auto days = text ? days_of(*text, true) : std::nullopt;
            if (!days) return fail("--by needs a number of days");
            if (o_.postpone_to) return fail("--to and --by exclude each other");
            o_.postpone_by = days;
        } else if ((c == Command::journal || c == Command::undo) && is("--last")) {
            auto text = value("--last");
            auto count = text ? days_of(*text, false) : std::nullopt;
            if (!count || (c == Command::undo && *count == 0)) {
                return fail(c == Command::undo ? "--last needs a number of operations, 1 or more"
                                               : "--last needs a number of entries");
            }
            // The cast cannot meet a negative number: days_of without a sign gives 0 to MOST_DAYS,
            // so a larger count such as 200000 becomes 100000.
            o_.last = static_cast<size_t>(*count);
        } else if (c == Command::undo && arguments_[at_] == "--dry-run") {
            o_.dry_run = true;
        } else {
            fail("unrecognized argument: " + arguments_[at_]);
        }
    }

    // Only records the error; the caller has to return, and run stops at its next loop test.
    void fail(std::string error) { error_ = std::move(error); }

    const std::vector<std::string>& arguments_;
    size_t at_ = 0;
    Options o_;
    std::string error_;
    // Null until a filter option is seen. Only the pointer is kept, so set_filter needs text that
    // outlives the parser; its callers pass literals.
    const char* filter_option_ = nullptr;
};

}  // namespace

Parsed parse_arguments(const std::vector<std::string>& arguments) {
    return Parser(arguments).run();
}

// The texts repeat by hand what take_option accepts, so an option added there needs its line here.
// With no default case, a compiler that checks enum switches can point out a command that lacks a
// text.
std::string usage(Command command) {
    switch (command) {
        case Command::list:
            return "usage: kelbrin-tasks list [--within N | --all | --on-hold] [--folder PATH]... "
                   "[--today DATE] [--json | --print0]\n"
                   "Lists the tasks of every registered folder, sorted by due date then path:\n"
                   "due date, days left (negative when overdue), folder, path in the folder.\n"
                   "  --within N     due within N days; default: overdue and today (0)\n"
                   "  --all          every file, also those without a due date\n"
                   "  --on-hold      only files directly in a \"保留\" folder\n"
                   "  --folder PATH  this folder instead of the registered ones (repeatable)\n"
                   "  --today DATE   take DATE (YYYY-MM-DD) as today\n"
                   "  --json         a JSON array, one object per task and line\n"
                   "  -0, --print0   full paths only, each ended by a NUL (for xargs -0)\n";
        case Command::notify:
            return "usage: kelbrin-tasks notify [--folder PATH]... [--today DATE]\n"
                   "Shows one desktop notification of the overdue tasks and today's;\n"
                   "none when nothing is due.\n"
                   "  --folder PATH  this folder instead of the registered ones (repeatable)\n"
                   "  --today DATE   take DATE (YYYY-MM-DD) as today\n";
        case Command::open:
            return "usage: kelbrin-tasks open FILE.lnk\n"
                   "Opens the target of a shortcut file with the desktop's program for it\n"
                   "(a web address in the browser).\n";
        case Command::done:
            return "usage: kelbrin-tasks done [--today DATE] FILE...\n"
                   "Files each task as done, as the window's \"済\" does: into the folder\n"
                   "\"済\" beside it, in the month folder of today (YYMM); never replaces a file.\n"
                   "  --today DATE   take DATE (YYYY-MM-DD) as today\n";
        case Command::hold:
            return "usage: kelbrin-tasks hold FILE...\n"
                   "Puts each task on hold, as the window's \"保留\" does: into the folder\n"
                   "\"保留\" beside it; never replaces a file.\n";
        case Command::postpone:
            return "usage: kelbrin-tasks postpone (--to YYMMDD | --by DAYS) [--today DATE] "
                   "FILE...\n"
                   "Gives each task a new due date in its name, never replacing a file.\n"
                   "  --to YYMMDD    this due date\n"
                   "  --by DAYS      the task's due date moved by DAYS (from today for a file\n"
                   "                 without one); negative brings it forward\n"
                   "  --today DATE   take DATE (YYYY-MM-DD) as today\n";
        case Command::journal:
            return "usage: kelbrin-tasks journal [--last N] [--json]\n"
                   "Prints the operation journal: time, operation, file and its new path.\n"
                   "  --last N       only the last N entries\n"
                   "  --json         a JSON array, one object per entry and line\n";
        case Command::folders:
            return "usage: kelbrin-tasks folders\n"
                   "Prints the registered folders, one a line.\n";
        case Command::calendar:
            return "usage: kelbrin-tasks calendar [--within N | --all | --on-hold] [--folder "
                   "PATH]... "
                   "[--today DATE] [--todo] [-o FILE]\n"
                   "Writes the dated tasks of every registered folder as an iCalendar feed: each\n"
                   "an all-day event on its due date, for a mail client's calendar.\n"
                   "  --within N     due within N days (overdue ones too); default: every dated "
                   "task\n"
                   "  --all          every dated task (files without a date have no day to show)\n"
                   "  --on-hold      only files directly in a \"保留\" folder\n"
                   "  --folder PATH  this folder instead of the registered ones (repeatable)\n"
                   "  --today DATE   take DATE (YYYY-MM-DD) as today\n"
                   "  --todo         a to-do (VTODO) beside each event, for clients' task lists\n"
                   "  -o FILE        replace FILE with the feed (atomically), not standard "
                   "output\n";
        case Command::undo:
            return "usage: kelbrin-tasks undo [--last N] [--dry-run]\n"
                   "Takes back the latest operation of the journal: after 済, 保留, 移動\n"
                   "and 延期 the file goes back, after 回覧, 作成 and コピー what they made\n"
                   "goes to the trash; never over a file, never a file changed since.\n"
                   "Writes a \"取消\" entry for each.\n"
                   "  --last N       the N latest operations, newest first\n"
                   "  --dry-run      print what would be taken back; change nothing\n";
        case Command::none:
            break;
    }
    // The commands are also listed in COMMANDS and in the message of final_check; a new one has to
    // be added to all three.
    return "usage: kelbrin-tasks COMMAND [OPTIONS]\n"
           "The tasks of Kelbrin's registered folders: files named after their due date "
           "(YYMMDD).\n"
           "Commands:\n"
           "  list      list the tasks that are due, from every registered folder\n"
           "  notify    a desktop notification of the overdue tasks and today's\n"
           "  open      open the target of a shortcut file (.lnk)\n"
           "  done      file tasks as done (\"済\")\n"
           "  hold      put tasks on hold (\"保留\")\n"
           "  postpone  give tasks a new due date\n"
           "  journal   print the operation journal\n"
           "  folders   print the registered folders\n"
           "  calendar  the dated tasks as an iCalendar feed for a calendar\n"
           "  undo      take back the latest operation\n"
           "Options: --help (also after a command), --version\n"
           "Exit status: 0 done, 1 error, 2 usage error.\n";
}

std::optional<Date> parse_iso_date(const std::string& text) {
    // Gives -1 as soon as a character is not a digit. It does not check the length of `text`, so
    // it may run only after the size test below.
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
    // Digits alone do not make a day: "2024-02-30" splits into 2024, 2 and 30, and only
    // is_calendar_date can refuse it. A year that failed to parse is -1 and stops before that
    // call.
    if (date.year < 0 || !is_calendar_date(date)) return std::nullopt;
    return date;
}

}  // namespace kelbrin::cli
