#include "journal/journal.h"

#include <cerrno>

#include "app/dlog.h"
#include "app/main_window.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/paths.h"

namespace kelbrin {
namespace {

constexpr const char* LINE_END = "\r\n";

std::optional<std::string> journal_folder() {
    auto data = user_data_dir();
    if (!data) return std::nullopt;
    return join_path(join_path(join_path(*data, "Ostvale"), toolname), "logs");
}

void append_lines(std::string& out, const std::vector<std::string_view>& lines) {
    for (std::string_view line : lines) {
        out += line;
        out += LINE_END;
    }
}

// The journal's new bytes, or nullopt when the old journal must stay as it is. An entry that
// code page 932 cannot hold is left out; the rest is written all the same.
std::optional<std::string> new_journal_bytes(const std::optional<std::string>& old_bytes,
                                             std::string_view message) {
    std::string old_text;
    if (old_bytes) {
        auto decoded = cp932_decode(*old_bytes);
        if (!decoded) return std::nullopt;
        old_text = std::move(*decoded);
    }
    auto kept = cp932_encode(journal_kept(old_text, guide_address()));
    if (!kept) return std::nullopt;
    if (auto entry = cp932_encode(journal_entry(local_now(), message))) *kept += *entry;
    return kept;
}

}  // namespace

std::optional<std::string> journal_path() {
    auto folder = journal_folder();
    if (!folder) return std::nullopt;
    return join_path(*folder, std::string(toolname) + ".log");
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string_view> carried_lines(const std::vector<std::string_view>& lines) {
    auto first = lines.begin() + (lines.size() >= 2 ? 2 : 0);
    if (static_cast<size_t>(lines.end() - first) > LMAX) first = lines.end() - LMAX;
    return {first, lines.end()};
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
    std::string out;
    append_lines(out, split_lines(text));
    return out;
}

std::string journal_kept(std::string_view old_text, std::string_view guide_address) {
    std::string out = journal_header(guide_address);
    out.reserve(out.size() + old_text.size() + old_text.size() / 32);
    append_lines(out, carried_lines(split_lines(old_text)));
    return out;
}

void mlog(std::string_view message) {
    try {
        auto folder = journal_folder();
        if (!folder) return;
        create_folders(*folder);
        std::string path = join_path(*folder, std::string(toolname) + ".log");
        auto bytes = new_journal_bytes(read_whole_file(path), message);
        if (bytes) replace_file_atomically(path, *bytes);
    } catch (const std::exception&) {
        // The journal never troubles its caller: the entry is lost.
    }
}

void on_click_log() {
    std::string path;
    try {
        auto found = journal_path();
        if (!found) throw FileError(ENOENT, "no data folder: XDG_DATA_HOME and HOME are unset");
        path = *found;
        if (!is_regular_file(path)) return;
        open_with_desktop(path);
        dlog("-, done, log, " + path + ", by subprocess");
    } catch (const std::exception& e) {
        dlog("-, error, log, " + path + ", to, " + path + ", " + e.what());
    }
}

}  // namespace kelbrin
