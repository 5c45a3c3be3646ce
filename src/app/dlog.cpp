#include "app/dlog.h"

#include <cstdio>
#include <exception>

#include "app/program.h"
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

// A name may hold a line end or a character that code page 932 lacks: escaped, the line is
// still written, whole, and no name can forge a line of its own.
bool append_line(const std::string& line) {
    if (lfname1.empty()) return false;
    try {
        append_to_file(lfname1, cp932_encode_escaped(line) + "\r\n");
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

void dlog(std::string_view message, SourceLine where) {
    if (llines == -1) open_log_state();
    if (!append_line(dlog_line(local_now(), where.line, message))) return;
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
