#include "cli/agenda.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace kelbrin::cli {
namespace {

constexpr size_t NOTIFIED_TASKS = 10;  // lines in a notification before "and N more"

std::chrono::sys_days day_of(Date date) {
    using namespace std::chrono;
    return year_month_day{year(date.year), month(static_cast<unsigned>(date.month)),
                          day(static_cast<unsigned>(date.day))};
}

std::string as_utf8(std::string_view text) {
    return is_valid_utf8(text) ? std::string(text) : code_points_to_utf8(utf8_to_code_points(text));
}

std::string markup_escaped(std::string_view text) {
    std::string out;
    for (char c : as_utf8(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Control characters (a tab, a newline, a terminal escape in a file name) shown as '?', so that
// a task stays one line of four fields and cannot drive the terminal.
std::string shown(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) c = '?';
    }
    return out;
}

std::string task_json(const Task& task, Date today) {
    std::string rel = relative_path(task);
    bool exact = is_valid_utf8(task.path) && is_valid_utf8(task.folder);
    std::string due = task.due ? json_string(iso_date(*task.due)) : "null";
    std::string days = task.due ? std::to_string(days_left(*task.due, today)) : "null";
    return "{\"due\": " + due + ", \"days_left\": " + days +
           ", \"folder\": " + json_string(task.folder) + ", \"path\": " + json_string(rel) +
           ", \"full_path\": " + json_string(task.path) +
           ", \"exact\": " + (exact ? "true" : "false") + "}";
}

}  // namespace

Task task_at(const std::string& folder, const std::string& path) {
    return {folder, path, due_date(file_name(path))};
}

std::string relative_path(const Task& task) {
    size_t prefix = join_path(task.folder, "").size();
    return task.path.size() > prefix ? task.path.substr(prefix) : task.path;
}

int days_left(Date due, Date today) {
    return static_cast<int>((day_of(due) - day_of(today)).count());
}

void sort_tasks(std::vector<Task>& tasks) {
    std::sort(tasks.begin(), tasks.end(), [](const Task& a, const Task& b) {
        Date a_due = a.due.value_or(NO_DUE_DATE);
        Date b_due = b.due.value_or(NO_DUE_DATE);
        if (a_due != b_due) return a_due < b_due;
        return a.path < b.path;
    });
}

std::string iso_date(Date date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string task_line(const Task& task, Date today, bool colour) {
    std::string due = task.due ? iso_date(*task.due) : "-";
    std::string days = task.due ? std::to_string(days_left(*task.due, today)) : "-";
    std::string line =
        due + "\t" + days + "\t" + shown(task.folder) + "\t" + shown(relative_path(task));
    if (!colour || !task.due || *task.due > today) return line;
    const char* start = *task.due < today ? "\033[31m" : "\033[1m";
    return start + line + "\033[0m";
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char c : as_utf8(text)) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string tasks_json(const std::vector<Task>& tasks, Date today) {
    std::string out = "[";
    for (size_t i = 0; i < tasks.size(); ++i) {
        out += (i == 0 ? "\n" : ",\n") + task_json(tasks[i], today);
    }
    return out + "\n]\n";
}

std::optional<Notification> due_notification(const std::vector<Task>& tasks, Date today) {
    size_t overdue = 0;
    size_t due_today = 0;
    std::string body;
    for (const Task& task : tasks) {
        if (!task.due || *task.due > today) continue;
        (*task.due < today ? overdue : due_today) += 1;
        if (overdue + due_today > NOTIFIED_TASKS) continue;
        if (!body.empty()) body += "\n";
        body += iso_date(*task.due) + "  " + markup_escaped(relative_path(task));
    }
    size_t count = overdue + due_today;
    if (count == 0) return std::nullopt;
    if (count > NOTIFIED_TASKS) body += "\nand " + std::to_string(count - NOTIFIED_TASKS) + " more";
    std::string summary = "Kelbrin: ";
    if (overdue > 0) summary += std::to_string(overdue) + " overdue";
    if (overdue > 0 && due_today > 0) summary += ", ";
    if (due_today > 0) summary += std::to_string(due_today) + " due today";
    return Notification{summary, body};
}

}  // namespace kelbrin::cli
