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

// Appends an entry as one line: its tab-separated fields (time, operation, file, data) with
// every other control character shown as '?'.
void append_entry_line(std::string& out, std::string_view entry);

// The entry as a JSON object with the fields "time", "operation", "file" and "data" (null where
// the entry has none; further fields stay in "data", joined by tabs).
std::string entry_json(std::string_view entry);

}  // namespace kelbrin::cli
