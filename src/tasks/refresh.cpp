#include "tasks/refresh.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <system_error>

#include "app/boxes.h"
#include "app/dlog.h"
#include "app/program.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "settings/folders.h"
#include "settings/record.h"
#include "settings/store.h"
#include "tasks/fit.h"
#include "tasks/scan.h"
#include "tasks/task_entry.h"
#include "tk/tcl.h"

namespace kelbrin {

std::vector<std::string> paths;

namespace {

std::vector<std::string> registered_folders() {
    std::vector<std::string> out;
    for (const auto& slot : fpath) {
        if (!slot.empty()) out.push_back(slot);
    }
    return out;
}

std::vector<std::string> fitted(const std::vector<std::string>& texts, int width) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back(shrink_text(t, width));
    return out;
}

// Gives the box its new list and keeps or restores its selection (record field as fallback).
void apply_selection_rule(const char* box, const std::vector<std::string>& list, size_t field) {
    box_set_values(box, list);
    int position = box_current(box);
    if (position == -1) {
        position = 0;
        const std::string saved = field < settings.size() ? settings[field] : "";
        if (!saved.empty()) {
            auto slot = std::find(fpath.begin(), fpath.end(), saved);
            if (slot != fpath.end()) position = static_cast<int>(slot - fpath.begin());
        }
    }
    if (list.empty()) {
        box_set(box, "");
    } else if (position < static_cast<int>(list.size())) {
        // By index: two long paths may be fitted to the same text.
        box_set_current(box, position);
    }
}

// A scan this long is noticed: the window then shows that it is busy. A shorter one changes
// nothing on screen, so a local refresh does not flicker.
constexpr auto NOTICEABLE = std::chrono::milliseconds(150);

// The scan, on a thread of its own while this one waits: once it takes long enough to notice,
// the main window shows the busy cursor until it ends, and keeps itself drawn and closable
// meanwhile, while nothing the user does reaches a handler. A share that stalls holds only
// the scan's thread; a close request then ends the program, which leaves that thread behind.
std::vector<std::string> scan_showing_busy(const std::string& folder, const std::string& filter,
                                           WalkFailure& failure) {
    const Date today = local_today();
    std::atomic<bool> finished = false;
    std::future<std::vector<std::string>> scan;
    try {
        scan = std::async(std::launch::async, [&] {
            struct Finish {
                std::atomic<bool>& finished;
                ~Finish() {
                    finished = true;
                    tk::wake_waiting();
                }
            } finish{finished};
            return scan_folder(folder, filter, today, &failure);
        });
    } catch (const std::system_error&) {
        return scan_folder(folder, filter, today, &failure);  // no thread to be had: as it is
    }
    if (scan.wait_for(NOTICEABLE) == std::future_status::ready) return scan.get();
    bool shown = false;
    try {
        tk::call({"tk", "busy", "hold", "."});
        shown = true;
        tk::call({"update", "idletasks"});
    } catch (const tk::TclError&) {
        // no cursor to show: the scan goes on as it would
    }
    tk::serve_window_until([&] { return finished.load(); });
    if (shown) tk::call({"tk", "busy", "forget", "."});
    return scan.get();
}

}  // namespace

void update_optionmenu() {
    dlog("-, update");
    box_set(dp7, "開く");
    std::vector<std::string> folders = registered_folders();
    apply_selection_rule(dpf, fitted(folders, DISPLAY_WIDTH_DPF), MAX_FPATH);
    end_browse_list();
    apply_selection_rule(dpf2, fitted(folders, DISPLAY_WIDTH_DPF2), MAX_FPATH + 1);
    std::vector<std::string> entries;
    if (!box_get(dpf).empty()) {
        std::string folder = slot_text(box_current(dpf));
        // The scan passes over folders it cannot list; a file system that fails mid-walk (a
        // share gone) cuts the list short, which one line says.
        WalkFailure failure;
        paths = scan_showing_busy(folder, box_get(dp4), failure);
        if (!failure.folder.empty()) {
            dlog("e, can't list, " + failure.folder + ", " + failure.error);
        } else if (paths.empty() && is_empty_folder(folder)) {
            // The empty mount point of a share whose client has ended reads so: no list of tasks.
            dlog("w, folder holds nothing, is its share mounted?, " + folder);
        }
        std::sort(paths.begin(), paths.end());
        for (const auto& p : paths) {
            entries.push_back(shrink_text(relative_entry(p, folder), DISPLAY_WIDTH_DP6));
        }
    }
    box_set_values(dp6, entries);
    box_set(dp6, entries.empty() ? "" : entries.front());
}

void on_select() {
    update_optionmenu();
}
void on_select_change() {
    update_optionmenu();
}

std::optional<std::string> selected_task() {
    int position = box_current(dp6);
    if (position < 0 || position >= static_cast<int>(paths.size())) return std::nullopt;
    return paths[static_cast<size_t>(position)];
}

}  // namespace kelbrin
