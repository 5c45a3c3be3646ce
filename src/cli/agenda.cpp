/*
 * Turns gathered tasks into text: tab-separated lines, a JSON array, NUL-ended paths, or a
 * notification's summary and body. TextStore and TaskList hold the input, and since a task only
 * views its texts, whatever holds those must outlive the task. write_tasks formats one task after
 * another into a buffer and passes it on in pieces, while due_notification counts and lists the
 * tasks that are due. Lines and notification bodies replace control characters through
 * append_shown, JSON escapes them through json_string, and the NUL-ended form leaves the bytes
 * untouched.
 */
#include "cli/agenda.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace kelbrin::cli {
namespace {

constexpr size_t NOTIFIED_TASKS = 10;  // lines in a notification before "and N more"

std::string as_utf8(std::string_view text) {
    return is_valid_utf8(text) ? std::string(text) : code_points_to_utf8(utf8_to_code_points(text));
}

bool is_control(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// Whether a word of eight bytes holds a control character or any byte past ASCII (which may be
// part of a C1 control character).
bool word_needs_care(const char* bytes) {
    constexpr uint64_t ONES = 0x0101010101010101;
    constexpr uint64_t HIGHS = 0x8080808080808080;
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    // Taking 0x20 from a byte below it sets its high bit: 0x1F gives 0xFF, 0x20 gives 0x00. A
    // borrow can spoil the next byte's result, but only when a byte below 0x20 caused it, and then
    // the answer is already yes.
    uint64_t below_space = (word - ONES * 0x20) & ~word;
    // DEL becomes zero here, and taking 1 from a zero byte sets its high bit.
    uint64_t del = word ^ (ONES * 0x7f);
    return ((below_space | ((del - ONES) & ~del) | word) & HIGHS) != 0;
}

// Whether any byte needs a closer look, eight bytes at a time (the last eight overlapping the
// word before): long lists of ASCII paths need none.
bool needs_care(std::string_view text) {
    // Shorter texts cannot use the final step, where size() - 8 would wrap round.
    if (text.size() < 8) {
        return std::any_of(text.begin(), text.end(),
                           [](char c) { return is_control(c) || (c & 0x80) != 0; });
    }
    // Stops short of the last eight bytes, which the return checks: 20 bytes are read at 0, 8 and
    // 12, and 16 bytes at 0 and 8.
    for (size_t i = 0; i + 8 < text.size(); i += 8) {
        if (word_needs_care(text.data() + i)) return true;
    }
    return word_needs_care(text.data() + text.size() - 8);
}

// The length of the valid UTF-8 sequence that begins at `at`; 0 when none does.
size_t utf8_sequence_at(std::string_view text, size_t at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // 0xC0 and 0xC1 could only begin overlong forms and 0xF5 upwards only values past U+10FFFF, so
    // they count as no lead, like a lone continuation byte.
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = at + 1; i < at + length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    const unsigned char second = length > 1 ? byte(at + 1) : 0;
    // These four leads narrow the range of the second byte: ED A0 80 would be the surrogate
    // U+D800, and F4 90 80 80 would be U+110000.
    bool overlong_or_surrogate = (lead == 0xE0 && second < 0xA0) ||
                                 (lead == 0xED && second > 0x9F) ||
                                 (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F);
    return overlong_or_surrogate ? 0 : length;
}

std::string task_json(const Task& task, Date today) {
    bool exact = is_valid_utf8(task.path) && is_valid_utf8(task.folder);
    std::string due = task.due ? json_string(iso_date(*task.due)) : "null";
    std::string days = task.due ? std::to_string(days_between(today, *task.due)) : "null";
    return "{\"due\": " + due + ", \"days_left\": " + days +
           ", \"folder\": " + json_string(task.folder) +
           ", \"path\": " + json_string(relative_path(task)) +
           ", \"full_path\": " + json_string(task.path) +
           ", \"exact\": " + (exact ? "true" : "false") + "}";
}

}  // namespace

std::string_view relative_path(const Task& task) {
    bool joined_bare = task.folder.empty() || ends_in_separator(task.folder);  // as join_path
    // Folder "/a" with path "/a/b.txt" gives 2 + 1 = 3, leaving "b.txt"; folder "/" already ends
    // in its separator and gives 1. A path no longer than the prefix is returned whole.
    size_t prefix = task.folder.size() + (joined_bare ? 0 : 1);
    std::string_view path = task.path;
    return path.size() > prefix ? path.substr(prefix) : path;
}

static_assert(std::is_trivially_copyable_v<Task>, "TaskList moves tasks as bytes");

void TaskList::Free::operator()(Task* tasks) const {
    std::free(tasks);
}

void TaskList::push_back(const Task& task) {
    if (size_ == capacity_) {
        size_t capacity = std::max<size_t>(64, 2 * capacity_);
        // On failure realloc leaves the old block valid and still owned by tasks_, so the throw
        // loses no task.
        void* grown = std::realloc(tasks_.get(), capacity * sizeof(Task));
        if (grown == nullptr) throw std::bad_alloc();
        // realloc has already disposed of the old block, so ownership is dropped first; otherwise
        // reset would free it a second time.
        static_cast<void>(tasks_.release());
        tasks_.reset(static_cast<Task*>(grown));
        capacity_ = capacity;
    }
    new (tasks_.get() + size_++) Task(task);
}

std::string_view TextStore::keep(std::string_view text) {
    // A text above 256 KB gets a block of its own. free_ and room_ stay on the current shared
    // block, which goes on filling afterwards, so blocks_.back() need not be the block in use.
    if (text.size() > BLOCK / 4) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
        std::copy(text.begin(), text.end(), blocks_.back().get());
        return {blocks_.back().get(), text.size()};
    }
    // Starting a new block abandons the rest of the old one, which is less than 256 KB because
    // larger texts never get here.
    if (blocks_.empty() || room_ < text.size()) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(BLOCK));
        free_ = blocks_.back().get();
        room_ = BLOCK;
    }
    char* kept = free_;
    std::copy(text.begin(), text.end(), kept);
    free_ += text.size();
    room_ -= text.size();
    return {kept, text.size()};
}

void append_shown(std::string& out, std::string_view text) {
    if (!needs_care(text)) {
        out += text;
        return;
    }
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // An invalid byte is passed over alone, so a valid character right after it is still
        // recognised; a valid control such as C2 85 becomes a single '?' for its two bytes.
        const size_t length = utf8_sequence_at(text, at);
        if (length == 0) {
            // A byte that is not UTF-8: a C1 control when a terminal reads it alone.
            out += byte <= 0x9F ? '?' : text[at];
            at += 1;
        } else if (is_control(text[at]) ||
                   (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F)) {
            out += '?';  // C0, DEL, or U+0080 to U+009F
            at += length;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
}

std::string markup_escaped(std::string_view text) {
    std::string shown;
    // Invalid bytes are replaced first, because append_shown alone would let those from 0xA0
    // upwards through and the markup would not be valid UTF-8.
    append_shown(shown, as_utf8(text));
    std::string out;
    for (char c : shown) {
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

std::string iso_date(Date date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

void append_task_line(std::string& out, const Task& task, Date today, bool colour) {
    bool due = task.due && *task.due <= today;
    // The colour codes go straight into the output, as append_shown would turn their escape
    // character into '?'. Undated and later tasks stay plain.
    if (colour && due) out += *task.due < today ? "\033[31m" : "\033[1m";
    if (task.due) {
        out += iso_date(*task.due);
        out += '\t';
        out += std::to_string(days_between(today, *task.due));
    } else {
        out += "-\t-";
    }
    out += '\t';
    append_shown(out, task.folder);
    out += '\t';
    append_shown(out, relative_path(task));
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
        } else if (is_control(c)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

bool write_tasks(std::span<const Task* const> tasks, Date today, ListForm form,
                 const std::function<bool(std::string_view)>& write) {
    constexpr size_t PIECE = 64 * 1024;
    const bool json = form == ListForm::json;
    std::string out = json ? "[" : "";
    for (size_t i = 0; i < tasks.size(); ++i) {
        if (json) {
            // The comma goes before each object but the first, so none trails; an empty list comes
            // out as "[", a line break and "]".
            out += i == 0 ? "\n" : ",\n";
            out += task_json(*tasks[i], today);
        } else if (form == ListForm::print0) {
            out += tasks[i]->path;
            out += '\0';
        } else {
            append_task_line(out, *tasks[i], today, form == ListForm::coloured_lines);
        }
        // Checked only between tasks, so a piece ends with a whole entry and can exceed 64 KB by
        // part of one.
        if (out.size() < PIECE) continue;
        if (!write(out)) return false;
        out.clear();
    }
    if (json) out += "\n]\n";
    // Also called when nothing is left over, so the callback must accept an empty piece: an empty
    // list in the line forms makes one such call.
    return write(out);
}

namespace {

// The UTF-16 units that the text takes (a four-byte sequence takes two), as Windows counts a
// balloon's characters; an invalid byte counts as one, the U+FFFD it is shown as.
size_t utf16_units(std::string_view text) {
    size_t units = 0;
    for (unsigned char byte : text) {
        // Continuation bytes add nothing, so a three-byte character counts one, and a four-byte
        // one gets its second unit from the next test.
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0 && byte <= 0xF4) ++units;
    }
    return units;
}

// The line that counts the tasks not shown, with the line break before it. Built piece by
// piece: a literal plus a string sets off GCC 12's false -Wrestrict in the Windows build.
std::string more_line(size_t more, bool japanese) {
    std::string line = japanese ? "\nほか " : "\nand ";
    line += std::to_string(more);
    line += japanese ? " 件" : " more";
    return line;
}

// With 2 overdue and 1 due today the English text is "Kelbrin: 2 overdue, 1 due today". The caller
// makes sure that at least one count is above zero.
std::string due_summary(size_t overdue, size_t due_today, bool japanese) {
    std::string summary = "Kelbrin: ";
    if (overdue > 0) {
        summary += japanese ? "期限切れ " : "";
        summary += std::to_string(overdue);
        summary += japanese ? " 件" : " overdue";
    }
    if (overdue > 0 && due_today > 0) summary += japanese ? "、" : ", ";
    if (due_today > 0) {
        summary += japanese ? "今日まで " : "";
        summary += std::to_string(due_today);
        summary += japanese ? " 件" : " due today";
    }
    return summary;
}

}  // namespace

std::optional<Notification> due_notification(std::span<const Task* const> tasks, Date today,
                                             const NotificationStyle& style) {
    size_t overdue = 0;
    size_t due_today = 0;
    std::vector<std::string> lines;
    for (const Task* task : tasks) {
        if (!task->due || *task->due > today) continue;
        (*task->due < today ? overdue : due_today) += 1;
        // Goes on counting after ten lines, because the totals feed both the summary and the
        // number of tasks not shown.
        if (lines.size() == NOTIFIED_TASKS) continue;
        lines.push_back(iso_date(*task->due) + "  " + markup_escaped(relative_path(*task)));
    }
    size_t count = overdue + due_today;
    if (count == 0) return std::nullopt;
    // As many whole lines as fit with the line that counts the rest; the escaped markup is
    // counted, which is never shorter than the text shown.
    std::string body;
    size_t body_units = 0;
    size_t shown = 0;
    for (; shown < lines.size(); ++shown) {
        // The 1 is the line break that joins this line to the one before.
        size_t line_units = utf16_units(lines[shown]) + (shown > 0 ? 1 : 0);
        size_t rest = count - shown - 1;
        size_t tail_units = rest > 0 ? utf16_units(more_line(rest, style.japanese)) : 0;
        // Room for the counting line is kept before a line is accepted. With three lines of 17
        // units and a limit of 40, the second would need 17 + 18 + 11 = 46, so the body is one
        // line and "and 2 more". The first line is taken whatever its length, so the body can
        // exceed the limit but is never without a task.
        if (shown > 0 && body_units + line_units + tail_units > style.body_limit) break;
        if (shown > 0) body += '\n';
        body += lines[shown];
        body_units += line_units;
    }
    if (shown < count) body += more_line(count - shown, style.japanese);
    return Notification{due_summary(overdue, due_today, style.japanese), body, overdue > 0};
}

}  // namespace kelbrin::cli
