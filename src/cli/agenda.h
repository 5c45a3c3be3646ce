// The agenda of kelbrin-tasks: tasks gathered from several folders, sorted, and written as
// lines, as JSON or as a notification. Pure: today's date is passed in.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/due.h"

namespace kelbrin::cli {

struct Task {
    std::string folder;  // the folder as registered or given
    std::string path;    // the full path, below `folder`
    std::optional<Date> due;
};

// The task for a full path that the walk of `folder` gave.
Task task_at(const std::string& folder, const std::string& path);

// The path relative to the task's folder.
std::string relative_path(const Task& task);

// Days from today to the due date: negative when overdue.
int days_left(Date due, Date today);

// By due date (undated files last), then by full path.
void sort_tasks(std::vector<Task>& tasks);

// "YYYY-MM-DD".
std::string iso_date(Date date);

// One line: due date, days left, folder, relative path, tab-separated ("-" for no due date).
// Control characters show as '?'. With colour, an overdue line is red and today's bold.
std::string task_line(const Task& task, Date today, bool colour);

// The tasks as a JSON array, one object per line with the fields "due", "days_left" (both null
// for an undated file), "folder", "path" (relative), "full_path" and "exact". Bytes that are not
// UTF-8 become U+FFFD, so the output stays valid JSON; "exact" is false for such a task.
std::string tasks_json(const std::vector<Task>& tasks, Date today);

// A JSON string literal of UTF-8 text (invalid bytes replaced by U+FFFD).
std::string json_string(std::string_view text);

struct Notification {
    std::string summary;
    std::string body;  // in the notification servers' markup: & < > escaped
};

// The notification of the overdue tasks and today's among the sorted tasks; nullopt when none.
std::optional<Notification> due_notification(const std::vector<Task>& tasks, Date today);

}  // namespace kelbrin::cli
