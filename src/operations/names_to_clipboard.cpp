// Names to the clipboard: the selected task's full path, file name or folder, or those of its
// target for a shortcut item.
#include "app/dlog.h"
#include "operations/operations.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/shell_link.h"
#include "tasks/refresh.h"

namespace kelbrin {
namespace {

enum class NamePart { full_path, file_name, folder };

void put_name_on_clipboard(NamePart part) {
    logging_failures([&] {
        auto task = selected_task();
        if (!task || !path_exists_checked(*task)) return;
        std::string path = *task;
        PathStyle style = NATIVE_PATH_STYLE;
        if (is_shortcut_item(path)) {
            path = CreateShortCut(path).target_path();
            // A shortcut made on Windows names a Windows path, split as Windows splits it.
            style = path_style_of(path);
        }
        switch (part) {
            case NamePart::full_path:
                return set_clipboard_text(path);
            case NamePart::file_name:
                return set_clipboard_text(file_name(path, style));
            case NamePart::folder:
                return set_clipboard_text(folder_part(path, style));
        }
    });
}

}  // namespace

void on_click_get_path() {
    put_name_on_clipboard(NamePart::full_path);
}

void on_click_get_fname() {
    put_name_on_clipboard(NamePart::file_name);
}

void on_click_get_dname() {
    put_name_on_clipboard(NamePart::folder);
}

}  // namespace kelbrin
