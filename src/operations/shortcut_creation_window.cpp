// The window's shortcut creation: the source from the clipboard or a drop, the shortcut in the
// destination folder, and the lists refreshed.
#include <vector>

#include "app/dlog.h"
#include "journal/journal.h"
#include "operations/circulation.h"
#include "operations/date_prefix_window.h"
#include "operations/operations.h"
#include "operations/shortcut_creation.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/file_drops.h"
#include "platform/files.h"
#include "platform/shell_link.h"
#include "settings/folders.h"
#include "tasks/refresh.h"
#include "tk/tcl.h"

namespace kelbrin {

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
