// UTF-8 paths and texts at the Win32 boundary: UTF-16 for the W functions, long paths through
// the \\?\ prefix, and Win32 error codes as the errno values that callers compare.
#pragma once
#include <string>
#include <string_view>

namespace kelbrin::win {

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The path for a W file function: an absolute drive path as "\\?\D:\...", a UNC path as
// "\\?\UNC\server\share\...", so that MAX_PATH does not apply; "/" becomes "\". Relative paths
// and paths already in that form stay as they are (with "\" only).
std::wstring file_path(std::string_view utf8);

// The errno value for a Win32 error code (EEXIST for ERROR_FILE_EXISTS and so on).
int errno_of(unsigned long win32_error);

// The system's text for a Win32 error code, without the trailing line break.
std::string error_text(unsigned long win32_error);

// Throws FileError for the Win32 error: its text and the path(s).
[[noreturn]] void fail(unsigned long win32_error, const std::string& path);
[[noreturn]] void fail2(unsigned long win32_error, const std::string& from, const std::string& to);

}  // namespace kelbrin::win
