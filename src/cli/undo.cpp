#include "cli/undo.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/dlog.h"
#include "cli/journal_view.h"
#include "journal/journal.h"
#include "operations/open_done_pending.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/shell_link.h"
#include "platform/shell_link_format.h"
#include "platform/trash.h"
#include "tasks/scan.h"

namespace kelbrin::cli {
namespace {

constexpr std::string_view UNDO_WORD = "取消";

// How an operation is taken back: its file moved back; the shortcut it made sent to the trash
// while it still points where it was made to; the copy it made sent to the trash while it still
// equals its source.
enum class Reversal { none, move, shortcut, copy };

Reversal reversal_of(const JournalRecord& record) {
    if (record.file.empty() || record.data.empty()) return Reversal::none;
    const std::string& w = record.word;
    if (w == "済" || w == "保留" || w == "移動" || w == "延期") return Reversal::move;
    if (w == "コピー") return Reversal::copy;
    // Circulation copies a shortcut item and makes a shortcut to anything else.
    if (w == "回覧") return has_link_extension(record.file) ? Reversal::copy : Reversal::shortcut;
    if (w == "作成") return Reversal::shortcut;
    return Reversal::none;
}

// The operation's result and what it was made from: the shortcut creation's entry names the
// shortcut first, every other the task first.
std::pair<std::string, std::string> made_and_origin(const JournalRecord& record) {
    if (record.word == "作成") return {record.file, record.data};
    return {record.data, record.file};
}

// The first second of the entry's time stamp ("%y/%m/%d %H:%M:%S", local time).
std::optional<std::time_t> stamp_seconds(const std::string& stamp) {
    std::tm time{};
    char end = 0;
    int fields =
        std::sscanf(stamp.c_str(), "%2d/%2d/%2d %2d:%2d:%2d%c", &time.tm_year, &time.tm_mon,
                    &time.tm_mday, &time.tm_hour, &time.tm_min, &time.tm_sec, &end);
    if (fields != 6) return std::nullopt;
    time.tm_year += 100;
    time.tm_mon -= 1;
    std::time_t seconds = seconds_of_local(time);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return seconds;
}

// What one run knows: the journal's entries, those still open newest first, and those this run
// took back.
struct Journal {
    std::vector<JournalRecord> records;
    std::vector<size_t> open;
    std::vector<size_t> taken_back;
};

// A later move that took the file on from where this entry put it, and that stands: the file at
// that path now is another version.
std::optional<std::string> moved_on(const Journal& journal, size_t index, const std::string& made) {
    for (size_t later : journal.open) {
        if (later <= index) break;
        if (std::find(journal.taken_back.begin(), journal.taken_back.end(), later) !=
            journal.taken_back.end()) {
            continue;
        }
        const JournalRecord& record = journal.records[later];
        if (reversal_of(record) == Reversal::move && record.file == made) {
            return "the file was moved on from there later (" + record.word + " " + record.stamp +
                   ")";
        }
    }
    return std::nullopt;
}

std::optional<std::string> move_refusal(const JournalRecord& record, const std::string& made,
                                        const std::string& origin) {
    if (!path_exists(made)) return "it is no longer at " + made;
    if (path_exists(origin)) return "something stands at " + origin;
    auto stamp = stamp_seconds(record.stamp);
    if (!stamp) return "the entry's time stamp cannot be read: " + record.stamp;
    // The operations keep a file's modification time: one from the operation's second on is
    // an edit made since, which going back would hide.
    if (modification_time(made) >= *stamp) return "it was changed since the " + record.word;
    return std::nullopt;
}

// The target that the operation gave the shortcut, as circulation and shortcut creation write it.
std::string made_target(const std::string& origin) {
    return is_web_address(origin) ? origin : to_native_separators(origin);
}

std::optional<std::string> shortcut_refusal(const std::string& made, const std::string& origin) {
    auto bytes = read_whole_file(made);
    if (!bytes) return "it is no longer at " + made;
    std::string target;
    try {
        target = link_target(parse_shell_link(*bytes), LINK_ANSI_CODEPAGE, folder_part(made));
    } catch (const std::exception& e) {
        return std::string("it is no longer the shortcut that was made: ") + e.what();
    }
    if (target != made_target(origin)) return "its target was changed to " + target;
    return std::nullopt;
}

std::optional<std::string> copy_refusal(const std::string& made, const std::string& origin) {
    auto copy = read_whole_file(made);
    if (!copy) return "it is no longer at " + made;
    auto source = read_whole_file(origin);
    if (!source) return "its source " + origin + " is gone, so the copy cannot be told unchanged";
    if (*copy != *source) return "it differs from its source " + origin;
    return std::nullopt;
}

// Removes the filing folders that done and pending make, once the file has left them empty.
void remove_filing_folders(const JournalRecord& record, const std::string& made) {
    std::string folder = folder_part(made);
    if (record.word == "済" && file_name(folder_part(folder)) == DONEDIR) {
        remove_empty_folder(folder);
        remove_empty_folder(folder_part(folder));
    } else if (record.word == "保留" && file_name(folder) == PENDDIR) {
        remove_empty_folder(folder);
    }
}

// Moves the file back, making the folder it came from again where it is gone.
void move_back(const JournalRecord& record, const std::string& made, const std::string& origin) {
    std::vector<std::string> made_folders = missing_folders(folder_part(origin));
    try {
        create_folders(folder_part(origin));
        move_file_no_replace(made, origin);
    } catch (const std::exception&) {
        for (const auto& folder : made_folders) remove_empty_folder(folder);
        throw;
    }
    remove_filing_folders(record, made);
}

// Checks the entry and, unless dry_run, takes it back: the diagnostic line and the "取消" entry
// of a reversal, or the refusal's line.
UndoStep take_back(Journal& journal, size_t index, bool dry_run) {
    const JournalRecord& record = journal.records[index];
    auto [made, origin] = made_and_origin(record);
    Reversal reversal = reversal_of(record);
    UndoStep step{record.word, made, reversal == Reversal::move ? origin : "", std::nullopt, ""};
    try {
        step.refusal = moved_on(journal, index, made);
        if (!step.refusal) {
            switch (reversal) {
                case Reversal::move:
                    step.refusal = move_refusal(record, made, origin);
                    break;
                case Reversal::shortcut:
                    step.refusal = shortcut_refusal(made, origin);
                    break;
                default:
                    step.refusal = copy_refusal(made, origin);
                    break;
            }
        }
        if (step.refusal || dry_run) {
            if (!dry_run)
                dlog("-, error, undo, " + made + ", to, " + origin + ", " + *step.refusal);
            if (!step.refusal) journal.taken_back.push_back(index);
            return step;
        }
        if (reversal == Reversal::move) {
            move_back(record, made, origin);
        } else {
            move_to_trash(made);
        }
    } catch (const std::exception& e) {
        step.refusal = e.what();
        dlog("-, error, undo, " + made + ", to, " + origin + ", " + e.what());
        return step;
    }
    journal.taken_back.push_back(index);
    dlog("-, done, undo, " + record.word + ", " + made + ", to, " +
         (step.to.empty() ? "trash" : step.to));
    mlog(std::string(UNDO_WORD) + "\t" + made + "\t" + origin);
    step.unjournaled = take_journal_loss().value_or("");
    return step;
}

// The run inside the journal's turn.
UndoRun undo_in_turn(size_t count, bool dry_run) {
    auto path = journal_path();
    if (!path) return {{}, "no data folder: XDG_DATA_HOME and HOME are unset"};
    Journal journal;
    try {
        auto bytes = read_whole_file(*path);
        if (!bytes) return {};
        auto records = journal_records(*bytes);
        if (!records) return {{}, "the journal is not code page 932: " + *path};
        journal.records = std::move(*records);
    } catch (const std::exception& e) {
        return {{}, std::string("cannot read the journal: ") + e.what()};
    }
    journal.open = open_entries(journal.records);
    UndoRun run;
    for (size_t i = 0; i < journal.open.size() && i < count; ++i) {
        run.steps.push_back(take_back(journal, journal.open[i], dry_run));
    }
    return run;
}

}  // namespace

std::optional<std::vector<JournalRecord>> journal_records(std::string_view journal) {
    auto lines = split_lines(journal);
    std::vector<JournalRecord> records;
    for (std::string_view line : journal_entries(lines)) {
        auto text = cp932_decode(line);
        if (!text) return std::nullopt;
        JournalRecord record;
        std::string* fields[] = {&record.stamp, &record.word, &record.file, &record.data};
        size_t start = 0;
        for (size_t f = 0; f < 4 && start <= text->size(); ++f) {
            size_t tab = f < 3 ? text->find('\t', start) : std::string::npos;
            *fields[f] = text->substr(start, tab - start);
            start = tab == std::string::npos ? text->size() + 1 : tab + 1;
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<size_t> open_entries(std::span<const JournalRecord> records) {
    // Each "取消" takes back the latest entry before it with its pair of paths.
    std::vector<std::pair<std::string, std::string>> undone;
    std::vector<size_t> open;
    for (size_t i = records.size(); i-- > 0;) {
        const JournalRecord& record = records[i];
        if (record.word == UNDO_WORD) {
            undone.emplace_back(record.file, record.data);
            continue;
        }
        if (reversal_of(record) == Reversal::none) continue;
        auto found = std::find(undone.begin(), undone.end(), made_and_origin(record));
        if (found != undone.end()) {
            undone.erase(found);
        } else {
            open.push_back(i);
        }
    }
    return open;
}

UndoRun undo_last(size_t count, bool dry_run) {
    UndoRun run;
    bool turn = in_journal_turn([&] { run = undo_in_turn(count, dry_run); });
    if (!turn) run.error = "cannot take a turn at the journal";
    return run;
}

}  // namespace kelbrin::cli
