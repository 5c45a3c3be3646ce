#include <windows.h>

#include <shellapi.h>

#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "platform/shell_link_format.h"
#include "platform/win/win_text.h"

namespace kelbrin {
namespace {

// The system error for ShellExecuteExW's outcome code (SE_ERR_*, at most 32).
DWORD error_of_outcome(HINSTANCE outcome) {
    switch (reinterpret_cast<INT_PTR>(outcome)) {
        case SE_ERR_FNF:
            return ERROR_FILE_NOT_FOUND;
        case SE_ERR_PNF:
            return ERROR_PATH_NOT_FOUND;
        case SE_ERR_ACCESSDENIED:
            return ERROR_ACCESS_DENIED;
        case SE_ERR_OOM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SE_ERR_SHARE:
            return ERROR_SHARING_VIOLATION;
        case SE_ERR_DLLNOTFOUND:
            return ERROR_DLL_NOT_FOUND;
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY:
            return ERROR_DDE_FAIL;
        default:  // SE_ERR_NOASSOC, SE_ERR_ASSOCINCOMPLETE
            return ERROR_NO_ASSOCIATION;
    }
}

// ShellExecuteExW on `file` with `verb` and `mask`; its failure names `shown`, the name as given.
void shell_execute(const std::string& file, const wchar_t* verb, ULONG mask,
                   const std::string& shown) {
    std::wstring wide = win::wide(file);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = mask;
    info.lpVerb = verb;
    info.lpFile = wide.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        DWORD error = GetLastError();
        // The shell's own window for the failure (the chooser, its message) resets the thread's
        // error on its way; the outcome code it leaves says what failed.
        if (error == ERROR_SUCCESS) error = error_of_outcome(info.hInstApp);
        throw FileError(win::errno_of(error),
                        "ShellExecuteExW: " + win::error_text(error) + ": '" + shown + "'");
    }
}

}  // namespace

// The shell opens the path or address itself (a folder in the file browser, a shortcut
// followed): no command interpreter reads the name. The shell shows its own windows where it
// needs the user (the chooser for a type with no program, its error for a missing target); the
// call returns once they are closed.
void open_with_desktop(const std::string& target) {
    bool web = is_web_address(target) || target.starts_with("file:");
    shell_execute(web ? target : to_native_separators(target),
                  !web && is_directory(target) ? L"explore" : L"open", SEE_MASK_NOASYNC, target);
}

// The shell reports its failure before it returns (SEE_MASK_NOASYNC): nothing more to wait for.
void open_with_desktop_waiting(const std::string& target) {
    open_with_desktop(target);
}

void open_shortcut_with_desktop(const std::string& shortcut, const std::string&) {
    open_with_desktop(shortcut);
}

void open_shortcut_with_desktop_waiting(const std::string& shortcut, const std::string&) {
    open_with_desktop(shortcut);
}

void start_detached(const std::string& program) {
    shell_execute(to_native_separators(program), L"open", SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI,
                  program);
}

// Windows' editors read code page 932 with CR LF: the file is shown as it is.
std::string text_file_to_show(const std::string& path, const std::string&) {
    return path;
}

}  // namespace kelbrin
