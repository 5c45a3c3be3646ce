// The agenda of kelbrin-tasks: tasks gathered from several folders, sorted, and written as
// lines, as JSON or as a notification. Pure: today's date is passed in.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/notifications.h"
#include "tasks/due.h"

namespace kelbrin::cli {

// A task's texts are kept elsewhere (the folder list, a TextStore), so that a list of many tasks
// sorts and frees cheaply.
struct Task {
    std::string_view folder;  // the folder as registered or given
    std::string_view path;    // the full path, below `folder`
    std::optional<Date> due;
};

// Keeps copies of texts, at addresses that stay, until it goes: in large blocks, so that the
// paths of a long list cost no allocation each.
class TextStore {
  public:
    std::string_view keep(std::string_view text);

  private:
    static constexpr size_t BLOCK = 1 << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    size_t room_ = 0;
};

// A growing list of tasks in one block that grows by realloc: a large block moves by remapping its
// pages, where a vector copies them into new ones, so a long list costs its page faults once.
class TaskList {
  public:
    TaskList() = default;
    TaskList(const TaskList&) = delete;
    TaskList& operator=(const TaskList&) = delete;
    void push_back(const Task& task);
    std::span<const Task> all() const { return {tasks_.get(), size_}; }

  private:
    struct Free {
        void operator()(Task* tasks) const;
    };
    std::unique_ptr<Task[], Free> tasks_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// The path relative to the task's folder.
std::string_view relative_path(const Task& task);

// "YYYY-MM-DD".
std::string iso_date(Date date);

// Appends the text for a terminal: control characters (C0, DEL, U+0080 to U+009F, and bytes
// 0x80 to 0x9F that are not part of UTF-8) shown as '?', so that a name stays on its line and
// cannot drive the terminal; every other byte as it is.
void append_shown(std::string& out, std::string_view text);

// Appends one line: due date, days left, folder, relative path, tab-separated ("-" for no due
// date), and a line end, the texts as append_shown shows them. With colour, an overdue line is red
// and today's bold.
void append_task_line(std::string& out, const Task& task, Date today, bool colour);

// How a list is written: lines as append_task_line writes them; a JSON array, one object per
// line with the fields "due", "days_left" (both null for an undated file), "folder", "path"
// (relative), "full_path" and "exact" (in JSON, bytes that are not UTF-8 become U+FFFD, so the
// output stays valid; "exact" is false for such a task); or the full paths as they are, each
// ended by a NUL.
enum class ListForm { lines, coloured_lines, json, print0 };

// Hands the list to `write` in pieces of some 64 KB, so that a long list is never built whole;
// false as soon as a write fails.
bool write_tasks(std::span<const Task* const> tasks, Date today, ListForm form,
                 const std::function<bool(std::string_view)>& write);

// A JSON string literal of UTF-8 text (invalid bytes replaced by U+FFFD).
std::string json_string(std::string_view text);

// The text in the notification servers' markup: shown as append_shown shows it (bytes that are
// not UTF-8 as U+FFFD), & < > escaped.
std::string markup_escaped(std::string_view text);

struct Notification {
    std::string summary;
    std::string body;  // in the notification servers' markup: & < > escaped
    bool overdue;      // some task is overdue
};

// The notification of the overdue tasks and today's among the sorted tasks; nullopt when none.
// Worded in the style's language; the body lists the first ten in whole lines, as many as fit
// its limit, then how many more there are.
std::optional<Notification> due_notification(std::span<const Task* const> tasks, Date today,
                                             const NotificationStyle& style = {});

}  // namespace kelbrin::cli
