// The window's circulation: the name chosen in the save dialog, then the shortcut or the copy.
#include "app/dlog.h"
#include "journal/journal.h"
#include "operations/circulation.h"
#include "operations/date_prefix_window.h"
#include "operations/operations.h"
#include "platform/files.h"
#include "platform/shell_link.h"
#include "settings/folders.h"
#include "tasks/refresh.h"
#include "tk/tcl.h"

namespace kelbrin {

void on_click_kairanLC() {
    logging_failures([&] {
        std::string prefix = date_prefix();
        auto task = selected_task();
        if (!task) return;
        auto destination = destination_folder();
        if (!destination) return;
        std::string proposed = prefix + file_name(*task) + (is_shortcut_item(*task) ? "" : ".lnk");
        std::string chosen =
            tk::call({"tk_getSaveFile", "-initialdir", *destination, "-initialfile", proposed});
        // Also where the user agreed in the dialog to replace a file: nothing is overwritten.
        if (chosen.empty() || path_exists(chosen)) return;
        if (is_shortcut_item(*task)) {
            copy_file_exclusive(*task, chosen);
        } else {
            ShortcutFields fields = shortcut_fields(*task);
            ShortcutObject link = CreateNewShortCut(chosen);
            link.set_target_path(fields.target);
            if (!is_directory(*task)) link.set_working_directory(fields.working_directory);
            link.save();
        }
        mlog("回覧\t" + *task + "\t" + chosen);
    });
}

}  // namespace kelbrin
