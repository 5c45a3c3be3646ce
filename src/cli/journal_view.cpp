/*
 * Picks the entries out of the journal's lines, tests a line's shape and renders an entry as text
 * or JSON. Both renderers only split at tabs, so run_journal applies the shape test first.
 */
#include "cli/journal_view.h"

#include <optional>

#include "cli/agenda.h"
#include "journal/journal.h"

namespace kelbrin::cli {

std::span<const std::string_view> journal_entries(std::span<const std::string_view> lines) {
    // A view into the caller's array: run_journal gets an entry's line number from its address
    // there.
    return lines.size() >= 2 ? lines.subspan(2) : lines;
}

bool is_entry_line(std::string_view line) {
    static constexpr std::string_view STAMP = "00/00/00 00:00:00\t";
    if (line.size() < STAMP.size()) return false;
    for (size_t i = 0; i < STAMP.size(); ++i) {
        bool digit = line[i] >= '0' && line[i] <= '9';
        // A '0' in STAMP accepts any digit, with no range check: "99/99/99 99:99:99" passes.
        if (STAMP[i] == '0' ? !digit : line[i] != STAMP[i]) return false;
    }
    return is_entry_message(line.substr(STAMP.size()));
}

void append_entry_line(std::string& out, std::string_view entry) {
    for (size_t start = 0;;) {
        size_t tab = entry.find('\t', start);
        // With no tab left, the count npos - start covers the whole remainder.
        append_shown(out, entry.substr(start, tab - start));
        if (tab == std::string_view::npos) break;
        out += '\t';
        start = tab + 1;
    }
    out += '\n';
}

std::string entry_json(std::string_view entry) {
    static constexpr const char* NAMES[] = {"time", "operation", "file", "data"};
    std::optional<std::string_view> rest = entry;  // nullopt once the fields have run out
    std::string out = "{";
    for (size_t field = 0; field < 4; ++field) {
        if (field > 0) out += ", ";
        out += '"';
        out += NAMES[field];
        out += "\": ";
        if (!rest) {
            out += "null";
            continue;
        }
        size_t tab = field < 3 ? rest->find('\t') : std::string_view::npos;
        out += json_string(rest->substr(0, tab));
        // After a closing tab the next field is empty, not null.
        rest = tab == std::string_view::npos ? std::nullopt : std::optional(rest->substr(tab + 1));
    }
    return out + "}";
}

}  // namespace kelbrin::cli
