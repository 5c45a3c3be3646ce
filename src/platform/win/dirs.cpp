/*
 * Answers where the program's folders are: temporary files, user data, the program itself, its
 * resources and the current folder. Each answer is asked of Windows as wide text and passed
 * through win::narrow. Resource paths start in a "resources" folder beside the executable, or in
 * the current folder when there is none. Nothing is cached, so later calls see a changed
 * environment or current folder.
 */
#include <windows.h>

#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/win/win_text.h"

namespace kelbrin {
namespace {

std::optional<std::string> env(const wchar_t* name) {
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    // The size counts the closing null: 0 means unset and 1 means empty, and both give no value.
    if (size <= 1) return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return win::narrow(value);
}

// The path without its trailing separator, unless that separator makes it a root ("C:\").
std::string without_trailing_separator(std::string path) {
    // "C:\Temp\" becomes "C:\Temp", but "C:\" stays, as "C:" alone means the current folder of
    // that drive.
    while (path.size() > 1 && ends_in_separator(path) && path[path.size() - 2] != ':') {
        path.pop_back();
    }
    return path;
}

}  // namespace

std::optional<std::string> user_temp_dir() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    // A result above MAX_PATH is the size needed, with no path in the buffer.
    if (n == 0 || n > MAX_PATH) return std::nullopt;
    return without_trailing_separator(win::narrow(std::wstring_view(buffer, n)));
}

// The journal goes under LOCALAPPDATA; without it there is no journal.
std::optional<std::string> user_data_dir() {
    return env(L"LOCALAPPDATA");
}

std::string program_dir() {
    std::wstring exe(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    // A path cut short returns the full buffer size, so it counts as a failure; the empty result
    // sends resource_dir to the current folder.
    if (n == 0 || n >= exe.size()) return "";
    exe.resize(n);
    return folder_part(win::narrow(exe));
}

std::string resource_dir() {
    if (std::string program = program_dir(); !program.empty()) {
        std::string resources = join_path(program, "resources");
        if (is_directory(resources)) return resources;
    }
    return current_dir();
}

std::string current_dir() {
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring current(size, L'\0');
    current.resize(GetCurrentDirectoryW(size, current.data()));
    return win::narrow(current);
}

std::string get_resource_path(const std::string& relative_path) {
    return join_path(resource_dir(), relative_path);
}

}  // namespace kelbrin
