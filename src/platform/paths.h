// Path texts: file name, folder part and join, for Windows paths ("\" and "/", drive roots)
// and POSIX paths ("/" only). Paths are plain byte strings; nothing is normalised.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kelbrin {

enum class PathStyle { windows, posix };

#ifdef _WIN32
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::windows;
inline constexpr char NATIVE_SEPARATOR = '\\';
inline constexpr const char* PROGRAM_SUFFIX = ".exe";  // of a program's file name
#else
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::posix;
inline constexpr char NATIVE_SEPARATOR = '/';
inline constexpr const char* PROGRAM_SUFFIX = "";
#endif

// Inline: the walk and the agenda test every byte of long lists of paths.
constexpr bool is_separator(char c, PathStyle style = NATIVE_PATH_STYLE) {
    return c == '/' || (style == PathStyle::windows && c == '\\');
}

// The style a path that a shortcut names is written in: Windows for a drive ("D:"), UNC
// ("\\server") or environment ("%windir%") path, as shortcuts made on Windows hold; else native.
PathStyle path_style_of(std::string_view path);

// The text after the last separator ("" for a path that ends in one).
std::string file_name(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

// file_name as a view into `path`, for callers that only look at it.
std::string_view file_name_view(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

// The text before the last separator without trailing separators; a root ("/", "D:\") keeps
// its separator. A path without separator gives "" (or "D:" for "D:name").
std::string folder_part(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

// True for a path that names its place without a working folder: "/x"; on Windows "D:\x",
// "D:/x" or "\\server\x".
bool is_absolute_path(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

// folder + separator + name, with no separator added when folder is empty or ends in one.
std::string join_path(std::string_view folder, std::string_view name,
                      PathStyle style = NATIVE_PATH_STYLE);

// "file://" and the absolute path with "/" separators, percent-encoded where a URL needs it; a
// Windows path ("D:\x", "\\server\x") gets the third "/" that file URLs put before it.
std::string file_url(std::string_view absolute_path, PathStyle style = NATIVE_PATH_STYLE);

// Every "/" replaced by the native separator ("\" on Windows; unchanged on POSIX).
std::string to_native_separators(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

// True when the path ends in a separator.
bool ends_in_separator(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

// The part of `path` below `folder`, as a view into `path`: "" for the folder itself (with or
// without a trailing separator); nullopt when the path does not lie in the folder, which a
// sibling that only begins alike ("/a/bc" beside "/a/b") does not, nor a path that spells the
// folder otherwise (case, separators): paths are compared as plain texts. The folder "" holds
// every path, as join_path joins a name to it bare.
std::optional<std::string_view> part_below(std::string_view path, std::string_view folder,
                                           PathStyle style = NATIVE_PATH_STYLE);

// How the names of the program's temporary files begin (files being written, copies under way):
// hidden, never a task's date, and unlike any name a user gives, so that no scan lists one.
inline constexpr std::string_view TEMP_NAME_START = ".kelbrin-partial.";

// TEMP_NAME_START, the process number and ".": how the temporary files of the process `pid`
// begin; a tag follows, a counter's digits or six letters and digits as mkostemp makes them.
std::string temp_name_prefix(unsigned long pid);

// The writer's process number in a temporary file's name; nullopt for any other name.
std::optional<unsigned long> temp_name_writer(std::string_view name);

// True for a temporary file's name (inline: the walk asks for every file).
inline bool is_temp_name(std::string_view name) {
    return name.starts_with(TEMP_NAME_START) && temp_name_writer(name).has_value();
}

}  // namespace kelbrin
