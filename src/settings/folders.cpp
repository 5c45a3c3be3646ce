#include "settings/folders.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "app/boxes.h"
#include "app/dlog.h"
#include "app/program.h"
#include "platform/codepage.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "settings/record.h"
#include "settings/store.h"
#include "settings/store_window.h"
#include "tasks/fit.h"
#include "tasks/refresh.h"
#include "tk/tcl.h"

namespace kelbrin {
namespace {

// The folder chosen by Browse while its list is shown in the destination box.
std::optional<std::string> browsed_folder;

// The folder that Browse chose last in this run ("" before the first choice).
std::string last_chosen;

// The slot number that a destination box position stands for, or -1 for none.
int destination_slot(int position) {
    if (position < 0) return -1;
    if (browsed_folder) return position - 1;
    return position;
}

std::string without_leading_white_space(const std::string& text) {
    std::u32string points = utf8_to_code_points(text);
    size_t start = 0;
    while (start < points.size() && u_isUWhiteSpace(static_cast<UChar32>(points[start]))) ++start;
    return code_points_to_utf8(std::u32string_view(points).substr(start));
}

// A registered folder, given as the text the box shows for it (itself, or its fitted entry,
// which names no real folder).
bool is_registered(const std::string& shown) {
    return std::any_of(fpath.begin(), fpath.end(), [&](const std::string& slot) {
        return !slot.empty() && (slot == shown || shrink_text(slot, DISPLAY_WIDTH_DPF2) == shown);
    });
}

void remove_from_slots(const std::string& folder) {
    auto slot = std::find(fpath.begin(), fpath.end(), folder);
    if (slot != fpath.end()) slot->clear();
    fpath = reform_slots(std::move(fpath));
}

// Where the folder dialog starts: the folder chosen last, else the working folder, or the nearest
// folder above it that can be listed. Left to itself, Tk's dialog goes back to the folder it
// showed last, and once that has gone it says so in a message box at every press.
std::optional<std::string> browse_start() {
    for (std::string folder : {last_chosen, current_dir()}) {
        while (!folder.empty()) {
            if (is_directory(folder) && !folder_listing_error(folder)) return folder;
            std::string up = folder_part(folder);
            if (up == folder) break;
            folder = up;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> destination_folder() {
    int position = box_current(dpf2);
    if (browsed_folder && position == 0) return browsed_folder;
    int slot = destination_slot(position);
    if (slot < 0) return std::nullopt;
    return slot_text(slot);
}

void end_browse_list() {
    browsed_folder.reset();
}

void select_directory() {
    std::vector<std::string> dialog{"tk_chooseDirectory"};
    if (auto start = browse_start()) dialog.insert(dialog.end(), {"-initialdir", *start});
    std::string chosen = tk::call(dialog);
    if (chosen.empty()) return;
    last_chosen = chosen;
    std::vector<std::string> list{chosen};
    for (const auto& slot : fpath) {
        if (!slot.empty()) list.push_back(slot);
    }
    std::sort(list.begin() + 1, list.end());
    box_set_values(dpf2, list);
    box_set(dpf2, chosen);
    browsed_folder = chosen;
}

void on_click_add() {
    std::string path = without_leading_white_space(box_get(dpf2));
    dlog("-, try, add path, " + path);
    if (path.empty() || is_registered(path)) return;
    if (path.find(',') != std::string::npos) {
        dlog("w, can't add path, a comma cannot be stored, " + path);
        return;
    }
    // Another window may have registered or removed folders meanwhile: the boxes then show
    // the slots as stored, which the addition goes into.
    bool taken = take_stored_slots();
    auto free_slot = std::find(fpath.begin(), fpath.end(), std::string());
    if (is_registered(path) || free_slot == fpath.end()) {
        if (!is_registered(path)) dlog("e, can't insert, " + written_form(fpath));
        if (taken) update_optionmenu();
        return;
    }
    *free_slot = path;
    fpath = reform_slots(std::move(fpath));
    dlog("-, do, add path, " + path + ", fpath, " + written_form(fpath));
    if (!save_edited_slots()) remove_from_slots(path);
    update_optionmenu();
}

void on_click_del() {
    int slot = destination_slot(box_current(dpf2));
    std::string folder = slot_text(slot);
    if (folder.empty()) return;
    dlog("-, try, del path, " + folder);
    // Removed from the slots as stored: folders that another window registered meanwhile stay.
    take_stored_slots();
    remove_from_slots(folder);
    dlog("-, do, del path, " + folder + ", fpath, " + written_form(fpath));
    save_edited_slots();
    box_set(dpf2, "");
    update_optionmenu();
}

}  // namespace kelbrin
