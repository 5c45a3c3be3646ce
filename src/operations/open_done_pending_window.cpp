// The window's open, done and pending: the selected task opened, or filed and the lists refreshed.
#include "app/dlog.h"
#include "journal/journal.h"
#include "operations/open_done_pending.h"
#include "operations/operations.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/shell_link.h"
#include "tasks/refresh.h"

namespace kelbrin {
namespace {

// Files the selected task and refreshes the lists when it moved.
void file_selected_task(FilingKind kind) {
    auto path = selected_task();
    if (!path) return;
    MoveOutcome outcome = file_task(kind, *path, local_now());
    if (outcome.state != MoveOutcome::moved) return;
    try {
        update_optionmenu();
    } catch (const std::exception& e) {
        dlog("-, error, move, " + *path + ", to, " + outcome.to + ", " + e.what());
    }
}

}  // namespace

void on_click_exec() {
    auto path = selected_task();
    // A dangling link is a task that is gone.
    if (!path || !exists_through_links(*path)) return;
    try {
        // A folder goes to the file manager, a file to its associated program: one launcher.
        const char* by = is_directory(*path) ? "explorer" : "subprocess";
        if (is_shortcut_item(*path)) {
            // Only what can be opened reaches the launcher: never a text it could take for an
            // option, nor a path of another system or one that is gone.
            open_shortcut_with_desktop(*path, openable_target(*path));
        } else {
            open_with_desktop(*path);
        }
        dlog("-, done, open, " + *path + ", by " + by);
        mlog("開く\t" + *path);
    } catch (const std::exception& e) {
        dlog("-, error, open, " + *path + ", to, " + *path + ", " + e.what());
    }
}

void on_click_done() {
    file_selected_task(FilingKind::done);
}

void on_click_pending() {
    file_selected_task(FilingKind::pending);
}

}  // namespace kelbrin
