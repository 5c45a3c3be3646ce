// The window's copy and move: the new path asked for in the save dialog, and a move refreshes.
#include "app/dlog.h"
#include "operations/copy_move.h"
#include "operations/operations.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "settings/folders.h"
#include "tasks/refresh.h"
#include "tk/tcl.h"

namespace kelbrin {
namespace {

// The save dialog's words: the destination folder and the task's own name. A name that is not
// valid UTF-8 would show (and come back) with its stray bytes read as Latin-1, a name other than
// the task's: the dialog then offers none, and a "w, " line says why.
std::vector<std::string> save_dialog(const std::string& folder, const std::string& task) {
    std::vector<std::string> words{"tk_getSaveFile", "-initialdir", folder};
    std::string name = file_name(task);
    if (is_valid_utf8(name)) {
        words.insert(words.end(), {"-initialfile", name});
    } else {
        dlog("w, name not valid UTF-8, not offered, " + escape_invalid_utf8(name));
    }
    return words;
}

// Asks for the new path in the save dialog, starting in the destination folder with the task's
// own name; stops silently without task or destination, on cancel, and when the path is taken.
void place_selected_task(Placement how) {
    auto path = selected_task();
    if (!path) return;
    logging_failures([&] {
        auto folder = destination_folder();
        if (!folder) return;
        std::string chosen = tk::call(save_dialog(*folder, *path));
        if (chosen.empty() || path_exists(chosen)) return;
        if (place_task(how, *path, chosen) && how == Placement::move) update_optionmenu();
    });
}

}  // namespace

void on_click_copy() {
    place_selected_task(Placement::copy);
}

void on_click_move() {
    place_selected_task(Placement::move);
}

}  // namespace kelbrin
