#include "journal/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/dlog.h"
#include "app/program.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/paths.h"

namespace kelbrin {
namespace {

constexpr const char* LINE_END = "\r\n";
constexpr std::string_view OPEN_WORD = "開く";  // the one operation with a single field

std::optional<std::string> journal_loss;  // why the latest dropped entry was not written

// True while in_journal_turn runs: its lock is held already.
bool turn_held = false;

std::optional<std::string> journal_folder() {
    auto data = user_data_dir();
    if (!data) return std::nullopt;
    return join_path(own_folder(*data), "logs");
}

void append_lines(std::string& out, std::span<const std::string_view> lines) {
    for (std::string_view line : lines) {
        out += line;
        out += LINE_END;
    }
}

// Writes the journal anew: header, carried-over lines, entry; the reason when the entry is not
// in it. Nothing is written when the old journal is not code page 932; an entry that code page
// 932 cannot hold is left out of the rewritten journal.
std::optional<std::string> write_journal(const std::string& path, std::string_view old_journal,
                                         std::string_view message, const std::tm* time) {
    if (!cp932_valid(old_journal)) return "the journal is not code page 932: " + path;
    auto header = cp932_encode(journal_header(guide_address()));
    if (!header) return "the guide address has a character that code page 932 lacks";
    auto entry = cp932_encode(journal_entry(time ? *time : local_now(), message));
    std::string storage;
    std::string_view parts[] = {*header, carried_text(old_journal, storage),
                                entry ? std::string_view(*entry) : std::string_view()};
    replace_file_atomically(path, parts);
    if (!entry) return std::string("a character that code page 932 lacks");
    return std::nullopt;
}

// mlog with the given time stamp, or with the clock's when `time` is null; the reason when the
// entry is not written.
std::optional<std::string> write_entry(std::string_view message, const std::tm* time) {
    if (!is_entry_message(message)) return "a field holds a tab, a line feed or a carriage return";
    auto folder = journal_folder();
    if (!folder) return std::string("no data folder: ") + DATA_DIR_UNSET;
    create_folders(*folder);
    // Another copy of the program writing at the same moment would otherwise lose an entry. A
    // copy that holds its turn past the bound is stuck: its own entry may still come, so this one
    // is not written over it. Within in_journal_turn the turn is this copy's already.
    std::optional<FolderLock> lock;
    if (!turn_held) lock.emplace(*folder, JOURNAL_WAIT);
    if (lock && lock->timed_out) {
        return "another copy of Kelbrin held the journal for more than " +
               std::to_string(JOURNAL_WAIT.count()) + " s";
    }
    std::string path = join_path(*folder, std::string(toolname) + ".log");
    auto old_journal = read_file_bytes(path);
    return write_journal(path, old_journal ? old_journal->view() : std::string_view(), message,
                         time);
}

// The journal never troubles its caller: an entry it cannot write is named in the diagnostic
// log, and the reason kept for a caller that can tell the user.
void write_or_drop(std::string_view message, const std::tm* time) {
    std::optional<std::string> why;
    try {
        why = write_entry(message, time);
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (!why) return;
    dlog("e, journal, entry not written, " + std::string(message) + ", " + *why);
    journal_loss = std::move(why);
}

}  // namespace

std::optional<std::string> journal_path() {
    auto folder = journal_folder();
    if (!folder) return std::nullopt;
    return join_path(*folder, std::string(toolname) + ".log");
}

std::vector<std::string_view> split_lines(std::string_view text) {
    // The next CR and the next LF are each looked for with memchr, and only again once passed,
    // so that every byte is scanned once whichever line ends the text uses.
    const char* const end = text.data() + text.size();
    auto next = [end](const char* from, char c) {
        const void* at =
            from < end ? std::memchr(from, c, static_cast<size_t>(end - from)) : nullptr;
        return at ? static_cast<const char*>(at) : end;
    };
    std::vector<std::string_view> lines;
    lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    const char* start = text.data();
    const char* cr = next(start, '\r');
    const char* lf = next(start, '\n');
    while (start < end) {
        if (cr < start) cr = next(start, '\r');
        if (lf < start) lf = next(start, '\n');
        const char* line_end = std::min(cr, lf);
        lines.emplace_back(start, static_cast<size_t>(line_end - start));
        if (line_end == end) break;
        start = line_end + (line_end == cr && line_end + 1 == lf ? 2 : 1);
    }
    return lines;
}

std::span<const std::string_view> carried_lines(std::span<const std::string_view> lines) {
    size_t first = lines.size() >= 2 ? 2 : 0;
    if (lines.size() - first > LMAX) first = lines.size() - LMAX;
    return lines.subspan(first);
}

std::string_view carried_text(std::string_view old_journal, std::string& storage) {
    auto all_lines = split_lines(old_journal);
    auto lines = carried_lines(all_lines);
    auto ends_in_crlf = [old_journal](std::string_view line) {
        size_t end = static_cast<size_t>(line.data() - old_journal.data()) + line.size();
        return old_journal.substr(end, 2) == LINE_END;
    };
    if (lines.empty()) return {};
    // Usually every line already ends in CR LF: the 10,000 entries then stay where they are.
    if (std::all_of(lines.begin(), lines.end(), ends_in_crlf)) {
        return old_journal.substr(static_cast<size_t>(lines.front().data() - old_journal.data()));
    }
    append_lines(storage, lines);
    return storage;
}

std::string journal_header(std::string_view guide_address) {
    std::string out = "操作ガイド\t";
    out += guide_address;
    out += LINE_END;
    out += "日時\t主操作\t対象ファイル\tデータ";
    out += LINE_END;
    return out;
}

std::string journal_entry(const std::tm& time, std::string_view message) {
    std::string text = format_time(time, "%y/%m/%d %H:%M:%S") + "\t";
    text += message;
    return text + LINE_END;
}

bool is_entry_message(std::string_view message) {
    if (message.find_first_of("\r\n") != std::string_view::npos) return false;
    size_t tab = message.find('\t');
    if (tab == 0 || tab == std::string_view::npos) return false;
    auto fields = static_cast<size_t>(std::count(message.begin(), message.end(), '\t'));
    return fields == (message.substr(0, tab) == OPEN_WORD ? 1 : 2);
}

void mlog(std::string_view message) {
    write_or_drop(message, nullptr);
}

void mlog(std::string_view message, const std::tm& time) {
    write_or_drop(message, &time);
}

std::optional<std::string> take_journal_loss() {
    return std::exchange(journal_loss, std::nullopt);
}

bool in_journal_turn(const std::function<void()>& act) {
    auto folder = journal_folder();
    if (!folder) return false;
    try {
        create_folders(*folder);
    } catch (const std::exception&) {
        return false;
    }
    FolderLock lock(*folder, JOURNAL_WAIT);
    if (lock.fd < 0) return false;
    turn_held = true;
    try {
        act();
    } catch (...) {
        turn_held = false;
        throw;
    }
    turn_held = false;
    return true;
}

void on_click_log() {
    std::string path;
    try {
        auto found = journal_path();
        if (!found) throw FileError(ENOENT, std::string("no data folder: ") + DATA_DIR_UNSET);
        path = *found;
        if (!is_regular_file(path)) return;
        std::string shown = text_file_to_show(path, std::string(toolname) + "-journal.txt");
        open_with_desktop(shown);
        dlog("-, done, log, " + shown + ", by subprocess");
    } catch (const std::exception& e) {
        dlog("-, error, log, " + path + ", to, " + path + ", " + e.what());
    }
}

}  // namespace kelbrin
