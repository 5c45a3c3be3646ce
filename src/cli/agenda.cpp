#include "cli/agenda.h"

#include <algorithm>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace kelbrin::cli {
namespace {

constexpr size_t NOTIFIED_TASKS = 10;  // lines in a notification before "and N more"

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
void append_shown(std::string& out, std::string_view text) {
    auto is_control = [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    };
    if (std::none_of(text.begin(), text.end(), is_control)) {
        out += text;
        return;
    }
    for (char c : text) out += is_control(c) ? '?' : c;
}

std::string task_json(const Task& task, Date today) {
    std::string rel = relative_path(task);
    bool exact = is_valid_utf8(task.path) && is_valid_utf8(task.folder);
    std::string due = task.due ? json_string(iso_date(*task.due)) : "null";
    std::string days = task.due ? std::to_string(days_between(today, *task.due)) : "null";
    return "{\"due\": " + due + ", \"days_left\": " + days +
           ", \"folder\": " + json_string(task.folder) + ", \"path\": " + json_string(rel) +
           ", \"full_path\": " + json_string(task.path) +
           ", \"exact\": " + (exact ? "true" : "false") + "}";
}

std::string_view relative_view(const Task& task) {
    bool joined_bare = task.folder.empty() || ends_in_separator(task.folder);  // as join_path
    size_t prefix = task.folder.size() + (joined_bare ? 0 : 1);
    std::string_view path = task.path;
    return path.size() > prefix ? path.substr(prefix) : path;
}

}  // namespace

Task task_at(std::string_view folder, std::string_view path) {
    return {folder, path, due_date(file_name(path))};
}

std::string relative_path(const Task& task) {
    return std::string(relative_view(task));
}

void sort_tasks(std::vector<Task>& tasks) {
    auto day_number = [](const Task& t) {
        Date d = t.due.value_or(NO_DUE_DATE);
        return d.year * 10000 + d.month * 100 + d.day;
    };
    std::sort(tasks.begin(), tasks.end(), [&](const Task& a, const Task& b) {
        int a_day = day_number(a), b_day = day_number(b);
        if (a_day != b_day) return a_day < b_day;
        // Tasks of one folder share its text: compare what follows it.
        size_t same = a.folder.data() == b.folder.data() ? a.folder.size() : 0;
        return a.path.substr(same) < b.path.substr(same);
    });
}

std::string_view TextStore::keep(std::string_view text) {
    if (text.size() > BLOCK / 4) {
        blocks_.push_back(std::make_unique<char[]>(text.size()));
        std::copy(text.begin(), text.end(), blocks_.back().get());
        return {blocks_.back().get(), text.size()};
    }
    if (blocks_.empty() || room_ < text.size()) {
        blocks_.push_back(std::make_unique<char[]>(BLOCK));
        free_ = blocks_.back().get();
        room_ = BLOCK;
    }
    char* kept = free_;
    std::copy(text.begin(), text.end(), kept);
    free_ += text.size();
    room_ -= text.size();
    return {kept, text.size()};
}

std::string iso_date(Date date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

void append_task_line(std::string& out, const Task& task, Date today, bool colour) {
    bool due = task.due && *task.due <= today;
    if (colour && due) out += *task.due < today ? "\033[31m" : "\033[1m";
    out += task.due ? iso_date(*task.due) : "-";
    out += '\t';
    out += task.due ? std::to_string(days_between(today, *task.due)) : "-";
    out += '\t';
    append_shown(out, task.folder);
    out += '\t';
    append_shown(out, relative_view(task));
    if (colour && due) out += "\033[0m";
    out += '\n';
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
