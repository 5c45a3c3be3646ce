// Undo: the latest operations of the journal taken back exactly, never over a file. The journal
// alone says what was taken back: each undo writes an entry "取消" with the path it took the
// file back from and the path it restored (for a shortcut or copy sent to the trash: the path it
// was made from), the operation's own pair of paths, so that the window, the command and either
// system agree on what is left to take back.
#pragma once
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelbrin::cli {

// One journal entry, decoded: time stamp, operation word, its file and its data (further fields
// stay in `data`).
struct JournalRecord {
    std::string stamp;
    std::string word;
    std::string file;
    std::string data;
};

// The entries of a journal as read (code page 932, under its two header lines); nullopt when it
// is not code page 932, since no "取消" entry could then be written to it.
std::optional<std::vector<JournalRecord>> journal_records(std::string_view journal);

// The entries that can still be taken back, newest first (indices into `records`): those of an
// operation that has a reversal, less those that a later "取消" entry took back.
std::vector<size_t> open_entries(std::span<const JournalRecord> records);

// One entry taken back, or refused with the reason.
struct UndoStep {
    std::string word;
    std::string from;  // where the operation's result stands
    std::string to;    // where the file goes back to; "" where the result goes to the trash
    std::optional<std::string> refusal;
    std::string unjournaled;  // taken back, but its "取消" entry was not written: why
};

struct UndoRun {
    std::vector<UndoStep> steps;  // newest first
    std::string error;            // the journal could not be read or used: nothing was done
};

// Takes back the `count` latest entries that can be taken back, newest first, each refused one
// left as it is (the files untouched) while the older ones go on; with dry_run only checks.
// The whole run holds the journal's turn, so that two undos at once take back different entries.
UndoRun undo_last(size_t count, bool dry_run);

}  // namespace kelbrin::cli
