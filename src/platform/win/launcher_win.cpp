#include <windows.h>

#include <shellapi.h>

#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "platform/shell_link_format.h"
#include "platform/win/win_text.h"

namespace kelbrin {

// The shell opens the path or address itself (a folder in the file browser, a shortcut
// followed): no command interpreter reads the name. The shell shows its own windows where it
// needs the user (the chooser for a type with no program, its error for a missing target); the
// call returns once they are closed.
void open_with_desktop(const std::string& target) {
    bool web = is_web_address(target) || target.starts_with("file:");
    std::wstring file = win::wide(web ? target : to_native_separators(target));
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = !web && is_directory(target) ? L"explore" : L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        DWORD error = GetLastError();
        throw FileError(win::errno_of(error),
                        "ShellExecuteExW: " + win::error_text(error) + ": '" + target + "'");
    }
}

}  // namespace kelbrin
