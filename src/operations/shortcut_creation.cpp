#include "operations/shortcut_creation.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

#include "app/dlog.h"
#include "journal/journal.h"
#include "operations/circulation.h"
#include "operations/date_prefix.h"
#include "operations/operations.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/file_drops.h"
#include "platform/files.h"
#include "platform/shell_link.h"
#include "settings/folders.h"
#include "tasks/refresh.h"
#include "tk/tcl.h"

namespace kelbrin {

std::string trim_white_space(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

std::string dropped_source(std::string_view data) {
    if (data.size() >= 2 && data.front() == '{' && data.back() == '}') {
        data = data.substr(1, data.size() - 2);
    }
    return std::string(data);
}

std::string shortcut_name(const std::string& source, const std::string& prefix, const std::tm& now,
                          PathStyle style) {
    if (is_web_address(source)) return prefix + format_time(now, "%y%m%d%H%M%S") + "_url.lnk";
    return prefix + file_name(source, style) + ".lnk";
}

void on_click_crshct() {
    std::string source;
    if (logging_failures([&] { source = trim_white_space(clipboard_text()); })) {
        on_drop_crshct(source);
    }
}

void drop_file(const std::string& data) {
    // tkdnd hands the dropped files as a Tcl list: one name holding a blank, a brace, a quote or
    // a final backslash arrives quoted, and that one name is meant.
    std::vector<std::string> names;
    auto elements = tk::split_list(data);
    if (elements.size() == 1) names.push_back(elements[0]);
    std::string bare = dropped_source(data);
    if (names.empty() || names.front() != bare) names.push_back(bare);
    for (const auto& name : names) {
        auto repaired = repaired_drop_name(name);
        if (repaired && path_exists(*repaired)) return on_drop_crshct(*repaired);
        if (path_exists(name)) return on_drop_crshct(name);
    }
    // Names nothing on disk: a web address, or a text that stops silently.
    on_drop_crshct(names.back());
}

void on_drop_crshct(const std::string& source) {
    logging_failures([&] {
        auto destination = destination_folder();
        if (!destination) return;
        bool web = is_web_address(source);
        // A web address goes on to the save, which reports a missing destination folder.
        if (!web && (!path_exists(*destination) || !path_exists(source))) return;
        std::string shortcut =
            join_path(*destination, shortcut_name(source, date_prefix(), local_now()));
        if (path_exists(shortcut)) return;
        ShortcutObject link = CreateNewShortCut(shortcut);
        if (web) {
            link.set_target_path(source);
        } else {
            ShortcutFields fields = shortcut_fields(source);
            link.set_target_path(fields.target);
            if (!is_directory(source)) link.set_working_directory(fields.working_directory);
        }
        link.save();
        update_optionmenu();
        dlog("-, done, create shortcut, " + shortcut + ", working directory, " +
             folder_part(source) + ", org, " + source);
        mlog("作成\t" + shortcut + "\t" + source);
    });
}

}  // namespace kelbrin
