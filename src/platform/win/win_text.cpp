/*
 * Converts text between UTF-8 and UTF-16, prepares paths for the W functions and translates Win32
 * error codes. The functions keep no state and never call GetLastError: the caller passes the code
 * it saved. fail and fail2 join the errno value and the system's text into one FileError.
 */
#include "platform/win/win_text.h"

#include <windows.h>

#include <cerrno>

#include "platform/codepage.h"
#include "platform/files.h"

namespace kelbrin::win {

std::wstring wide(std::string_view utf8) {
    return utf8_to_wide(utf8);
}

std::string narrow(std::wstring_view utf16) {
    return wide_to_utf8(utf16);
}

std::wstring file_path(std::string_view utf8) {
    std::wstring path = wide(utf8);
    // Needed before the prefix goes on: behind "\\?\" Windows no longer converts "/" itself.
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    // Tested before the UNC case, because these forms also begin with two backslashes.
    if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) return path;
    // "D:x" has no backslash after the colon and is relative to the drive's current folder, so it
    // gets no prefix.
    bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
    if (drive) return L"\\\\?\\" + path;
    // The two leading backslashes are replaced: "\\srv\share\a" becomes "\\?\UNC\srv\share\a".
    if (path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + path.substr(2);
    return path;
}

int errno_of(unsigned long win32_error) {
    switch (win32_error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            // Unlisted codes share this value; only the message still tells them apart.
            return EIO;
    }
}

std::string error_text(unsigned long win32_error) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the function stores the address of its own buffer in the variable,
    // hence the cast. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are given.
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, win32_error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n > 0 ? std::wstring(buffer, n) : L"error " + std::to_wstring(win32_error);
    // When no text was found the pointer is still null, which LocalFree accepts.
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) {
        text.pop_back();
    }
    return narrow(text);
}

void fail(unsigned long win32_error, const std::string& path) {
    throw FileError(errno_of(win32_error), error_text(win32_error) + ": '" + path + "'");
}

void fail2(unsigned long win32_error, const std::string& from, const std::string& to) {
    throw FileError(errno_of(win32_error),
                    error_text(win32_error) + ": '" + from + "' -> '" + to + "'");
}

}  // namespace kelbrin::win
