#include "app/dlog.h"

#include <cstdio>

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

// Fixes the paths and counts the current log; an unreadable log counts as past the limit.
void open_log_state() {
    auto temp = user_temp_dir();
    std::string dir = temp.value_or("");
    lfname1 = temp ? join_path(dir, std::string(toolname) + ".log") : "";
    lfname2 = temp ? join_path(dir, std::string(toolname) + "_old.log") : "";
    try {
        auto bytes = lfname1.empty() ? std::nullopt : read_whole_file(lfname1, true);
        if (!bytes) {
            llines = lfname1.empty() ? lmax + 1 : 0;
            return;
        }
        auto text = cp932_decode(*bytes);
        llines = text ? static_cast<long>(count_lines(*text)) : lmax + 1;
    } catch (const std::exception&) {
        llines = lmax + 1;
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

size_t count_lines(std::string_view text) {
    size_t lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            ++lines;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (i + 1 == text.size()) {
            ++lines;
        }
    }
    return lines;
}

void dlog(std::string_view message, std::source_location where) {
    if (llines == -1) open_log_state();
    if (!append_line(dlog_line(local_now(), where.line(), message))) return;
    ++llines;
    if (llines > lmax) {
        std::rename(lfname1.c_str(), lfname2.c_str());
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
