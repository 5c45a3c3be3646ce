#include <windows.h>

#include <shellapi.h>

#include <algorithm>

#include "platform/terminal.h"
#include "platform/win/win_text.h"

namespace kelbrin {
namespace {

bool is_console(DWORD stream) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

// A console takes UTF-16, whatever its code page; a pipe or a file takes the bytes as they are,
// with no CR put before the line ends as the C runtime's text mode would.
bool write_to(DWORD stream, std::string_view text) {
    HANDLE handle = GetStdHandle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    if (is_console(stream)) {
        std::wstring wide = win::wide(text);
        for (size_t done = 0; done < wide.size();) {
            DWORD written = 0;
            DWORD chunk = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 1 << 14));
            if (!WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) ||
                written == 0) {
                return false;
            }
            done += written;
        }
        return true;
    }
    for (size_t done = 0; done < text.size();) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1 << 20));
        if (!WriteFile(handle, text.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

std::vector<std::string> command_arguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(win::narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

bool output_is_terminal() {
    return is_console(STD_OUTPUT_HANDLE);
}

bool errors_are_terminal() {
    if (!is_console(STD_ERROR_HANDLE)) return false;
    // A console that this process alone is attached to was made for it (a Start-menu shortcut,
    // a double click) and closes as it ends: nobody reads what it shows.
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) > 1;
}

bool output_shows_colour() {
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode)) return false;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
    return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool write_output(std::string_view text) {
    return write_to(STD_OUTPUT_HANDLE, text);
}

bool write_errors(std::string_view text) {
    return write_to(STD_ERROR_HANDLE, text);
}

}  // namespace kelbrin
