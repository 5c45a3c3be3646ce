// The operation journal as kelbrin-tasks shows it: its entries as lines for the terminal or as
// JSON. Pure: the entries come decoded (UTF-8).
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace kelbrin::cli {

// The entries among the journal's lines: all but the two header lines (a file of one line, which
// only an edit makes, keeps it, as the next write does).
std::span<const std::string_view> journal_entries(std::span<const std::string_view> lines);

// True when the decoded line has the shape of the journal's entries: a time stamp
// "%y/%m/%d %H:%M:%S" of digits, a tab and a message of the entries' shape (is_entry_message).
// Any other line (an edit, or the pieces of a name that held a line end) is not an entry.
bool is_entry_line(std::string_view line);

// Appends an entry as one line: its tab-separated fields (time, operation, file, data) with
// every other control character shown as '?'.
void append_entry_line(std::string& out, std::string_view entry);

// The entry as a JSON object with the fields "time", "operation", "file" and "data" (null where
// the entry has none; further fields stay in "data", joined by tabs).
std::string entry_json(std::string_view entry);

}  // namespace kelbrin::cli
