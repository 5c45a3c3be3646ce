#include "app/dlog.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kelbrin {
namespace {

std::string lfname1;
std::string lfname2;
long llines = -1;

// The first byte of a code page 932 double-byte character; CR and LF are never a second byte.
bool is_cp932_lead_byte(char c) {
    auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// A byte that is never part of a double-byte character.
bool is_single_byte(char c) {
    return static_cast<unsigned char>(c) < 0x40;
}

// Fixes the paths and counts the current log in one pass, in constant memory; a log that cannot
// be read, or is not code page 932, counts as past the limit.
void open_log_state() {
    auto temp = user_temp_dir();
    std::string dir = temp.value_or("");
    lfname1 = temp ? join_path(dir, std::string(toolname) + ".log") : "";
    lfname2 = temp ? join_path(dir, std::string(toolname) + "_old.log") : "";
    llines = lmax + 1;
    if (lfname1.empty()) return;
    try {
        LineCounter counter;
        Cp932Checker checker;
        bool found = read_own_file_in_pieces(lfname1, [&](std::string_view piece) {
            counter.add(piece);
            checker.add(piece);
        });
        if (!found)
            llines = 0;
        else if (checker.valid())
            llines = static_cast<long>(counter.lines());
    } catch (const std::exception&) {
        // counted as past the limit
    }
}

bool append_line(const std::string& line) {
    auto bytes = cp932_encode(line);
    if (!bytes || lfname1.empty()) return false;
    try {
        append_to_file(lfname1, *bytes + "\r\n");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string dlog_line(const std::tm& time, unsigned source_line, std::string_view message) {
    char number[16];
    std::snprintf(number, sizeof number, "%04u", source_line);
    std::string line = format_time(time, "%y/%m/%d %H:%M:%S");
    line += ", ";
    line += number;
    line += ", ";
    line += message;
    return line;
}

void LineCounter::add(std::string_view piece) {
    if (piece.empty()) return;
    // Every CR ends a line, and every LF that does not finish a CR LF; no branch per byte.
    char before = last_;
    for (char c : piece) {
        ended_ += static_cast<size_t>(c == '\r') + static_cast<size_t>(c == '\n' && before != '\r');
        before = c;
    }
    last_ = before;
}

size_t LineCounter::lines() const {
    return ended_ + (last_ != '\r' && last_ != '\n' ? 1 : 0);
}

size_t count_lines(std::string_view text) {
    LineCounter counter;
    counter.add(text);
    return counter.lines();
}

void Cp932Checker::add(std::string_view piece) {
    if (!valid_ || piece.empty()) return;
    // A byte below 0x40 is a character of its own (no second byte is that low): the bytes are
    // checked up to the last such byte, and the rest waits for the next piece.
    auto last = std::find_if(piece.rbegin(), piece.rend(), is_single_byte);
    size_t cut = static_cast<size_t>(piece.rend() - last);
    if (cut == 0) {
        carry_ += piece;
        if (carry_.size() > (1u << 20)) check_long_carry();
        return;
    }
    size_t first = static_cast<size_t>(std::find_if(piece.begin(), piece.end(), is_single_byte) -
                                       piece.begin()) +
                   1;
    carry_ += piece.substr(0, first);
    valid_ = cp932_valid(carry_) && cp932_valid(piece.substr(first, cut - first));
    carry_.assign(piece.substr(cut));
}

void Cp932Checker::check_long_carry() {
    // Without a single-byte character to cut after, the characters are followed from the
    // carry's start, which is a character's start; at most a lead byte stays.
    size_t end = 0;
    while (end < carry_.size()) end += is_cp932_lead_byte(carry_[end]) ? 2 : 1;
    size_t whole = end > carry_.size() ? carry_.size() - 1 : carry_.size();
    valid_ = cp932_valid(std::string_view(carry_).substr(0, whole));
    carry_.erase(0, whole);
}

bool Cp932Checker::valid() const {
    return valid_ && cp932_valid(carry_);
}

void dlog(std::string_view message, std::source_location where) {
    if (llines == -1) open_log_state();
    if (!append_line(dlog_line(local_now(), where.line(), message))) return;
    ++llines;
    if (llines > lmax) {
        try {
            rename_replacing(lfname1, lfname2);
        } catch (const std::exception&) {
            // The log then grows on and the next line tries again.
        }
        llines = 0;
    }
}

void dlog_restart() {
    lfname1.clear();
    lfname2.clear();
    llines = -1;
}

const std::string& dlog_current_path() {
    return lfname1;
}
const std::string& dlog_old_path() {
    return lfname2;
}

}  // namespace kelbrin
