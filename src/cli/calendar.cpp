#include "cli/calendar.h"

#include <cstdint>
#include <cstdio>
#include <set>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace kelbrin::cli {
namespace {

constexpr size_t FOLD_AT = 75;  // octets of a content line, its line end not counted

// FNV-1a over the text, from the given start: two starts give the UID's 128 bits.
uint64_t fnv1a(std::string_view text, uint64_t hash) {
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string hex(uint64_t value) {
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(value));
    return out;
}

std::string date_value(Date date) {
    char out[9];
    std::snprintf(out, sizeof out, "%04d%02d%02d", date.year, date.month, date.day);
    return out;
}

// A content line of the property, folded. Built piece by piece: a literal plus a string sets
// off GCC 12's false -Wrestrict in the Windows build.
std::string property(std::string_view name, std::string_view value) {
    std::string line(name);
    line += value;
    return folded(line);
}

// The task is on hold when it lies directly in a "保留" folder, as the filter 保 counts it.
bool on_hold(const Task& task) {
    return file_name(folder_part(task.path)) == "保留";
}

// The registered folder's own name: its last part ("team" of /srv/team/).
std::string folder_name(std::string_view folder) {
    std::string name = file_name(folder);
    while (name.empty() && !folder.empty() && ends_in_separator(folder)) {
        folder.remove_suffix(1);
        name = file_name(folder);
    }
    return name.empty() ? std::string(folder) : name;
}

// A URI as a property value: bytes that a URI may not hold as they are (blanks, controls,
// non-ASCII) percent-encoded, so that the value stays on its content line.
std::string uri_value(std::string_view uri) {
    std::string out;
    for (unsigned char byte : uri) {
        if (byte <= 0x20 || byte >= 0x7F || byte == '"') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", byte);
            out += code;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

std::string categories(const Task& task) {
    std::string value = escaped_text(folder_name(task.folder));
    if (on_hold(task)) value += ",保留";
    return value;
}

// The properties that the event and the to-do share.
void append_task_properties(std::string& out, const Task& task, const FeedOptions& options) {
    out += property("DTSTAMP:", options.stamp);
    out += property("SUMMARY:", escaped_text(file_name(task.path)));
    std::string description(task.folder);
    description += '\n';
    description += relative_path(task);
    out += property("DESCRIPTION:", escaped_text(description));
    out += property("CATEGORIES:", categories(task));
    if (options.url_of) {
        std::string url = options.url_of(task);
        if (!url.empty()) out += property("URL:", uri_value(url));
    }
}

}  // namespace

std::string escaped_text(std::string_view text) {
    std::string out;
    std::u32string points = utf8_to_code_points(text);
    for (size_t i = 0; i < points.size(); ++i) {
        char32_t c = points[i];
        if (c == U'\\' || c == U';' || c == U',') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == U'\r' || c == U'\n') {
            if (c == U'\r' && i + 1 < points.size() && points[i + 1] == U'\n') ++i;
            out += "\\n";
        } else if ((c < 0x20 && c != U'\t') || c == 0x7F) {
            out += "\xEF\xBF\xBD";
        } else {
            out += code_points_to_utf8(std::u32string_view(&points[i], 1));
        }
    }
    return out;
}

std::string folded(std::string_view line) {
    std::string out;
    size_t room = FOLD_AT;
    while (line.size() > room) {
        size_t cut = room;
        // Back to the start of the character the cut would split.
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        room = FOLD_AT - 1;
    }
    out.append(line);
    out += "\r\n";
    return out;
}

std::string task_uid(const Task& task) {
    std::string path(relative_path(task));
    // The six digits of the due date begin the file name.
    size_t name_at = path.size() - file_name_view(path).size();
    path.erase(name_at, 6);
    std::string key = std::string(task.folder) + '\0' + path;
    // Every separator as "/", so that both systems give a tree's task the same UID.
    for (char& c : key) {
        if (is_separator(c)) c = '/';
    }
    return hex(fnv1a(key, 0xcbf29ce484222325ULL)) + hex(fnv1a(key, 0x84222325cbf29ce4ULL)) +
           "@kelbrin.invalid";
}

std::string calendar_feed(std::span<const Task* const> tasks, const FeedOptions& options) {
    std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    out += "PRODID:-//Ostvale//kelbrin-tasks " KELBRIN_VERSION "//EN\r\n";
    out += "CALSCALE:GREGORIAN\r\nMETHOD:PUBLISH\r\nX-WR-CALNAME:Kelbrin\r\n";
    // Two tasks whose names differ only in their dates would share a UID: the later one in the
    // list gets a number after it, so that no two events share one.
    std::set<std::string> taken;
    for (const Task* task : tasks) {
        if (!task->due) continue;
        const std::string base = task_uid(*task);
        std::string uid = base;
        for (int n = 2; !taken.insert(uid).second; ++n) {
            std::string number = "-";
            number += std::to_string(n);
            uid = base;
            uid.insert(uid.find('@'), number);
        }
        out += "BEGIN:VEVENT\r\n";
        out += property("UID:", uid);
        append_task_properties(out, *task, options);
        out += property("DTSTART;VALUE=DATE:", date_value(*task->due));
        out += property("DTEND;VALUE=DATE:", date_value(add_days(*task->due, 1)));
        out += "TRANSP:TRANSPARENT\r\nEND:VEVENT\r\n";
        if (!options.todo) continue;
        out += "BEGIN:VTODO\r\n";
        out += property("UID:todo-", uid);
        append_task_properties(out, *task, options);
        out += property("DUE;VALUE=DATE:", date_value(*task->due));
        out += "STATUS:NEEDS-ACTION\r\nEND:VTODO\r\n";
    }
    out += "END:VCALENDAR\r\n";
    return out;
}

}  // namespace kelbrin::cli
