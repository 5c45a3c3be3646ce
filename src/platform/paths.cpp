/*
 * Takes paths apart, joins them and turns them into file URLs purely as text: the file system is
 * not consulted, so links and ".." stay unresolved. A style argument selects Windows or POSIX
 * rules, and path_style_of picks one from a path's own form. Splitting relies on drive_length, so
 * that a Windows drive is never cut in two. The last two functions make and parse the names of
 * temporary files, and must agree on their form.
 */
#include "platform/paths.h"

#include <cstdio>

namespace kelbrin {
namespace {

// Length of the drive part ("D:") that a Windows path begins with, else 0.
size_t drive_length(std::string_view path, PathStyle style) {
    if (style != PathStyle::windows || path.size() < 2 || path[1] != ':') return 0;
    char c = path[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ? 2 : 0;
}

}  // namespace

// A drive, a leading "\\" or a leading "%" marks a Windows path even on Linux; everything else,
// "//host/x" included, gets the native style.
PathStyle path_style_of(std::string_view path) {
    bool windows = drive_length(path, PathStyle::windows) > 0 || path.starts_with("\\\\") ||
                   path.starts_with('%');
    return windows ? PathStyle::windows : NATIVE_PATH_STYLE;
}

bool ends_in_separator(std::string_view path, PathStyle style) {
    return !path.empty() && is_separator(path.back(), style);
}

// The result points into `path`, so it lives no longer than that text. The comparison is byte by
// byte, hence case-sensitive.
std::optional<std::string_view> part_below(std::string_view path, std::string_view folder,
                                           PathStyle style) {
    if (!path.starts_with(folder)) return std::nullopt;
    std::string_view rest = path.substr(folder.size());
    if (folder.empty() || ends_in_separator(folder, style) || rest.empty()) return rest;
    // The prefix must end at a name boundary: below "/a", "/a/b" gives "b" but "/ab" gives
    // nullopt.
    if (!is_separator(rest.front(), style)) return std::nullopt;
    return rest.substr(1);
}

std::string_view file_name_view(std::string_view path, PathStyle style) {
    size_t start = drive_length(path, style);
    size_t last = style == PathStyle::windows ? path.find_last_of("/\\") : path.rfind('/');
    // With no separator the name starts after the drive: "D:x" gives "x". A path ending in a
    // separator gives an empty name.
    return path.substr(last == std::string_view::npos || last < start ? start : last + 1);
}

std::string file_name(std::string_view path, PathStyle style) {
    return std::string(file_name_view(path, style));
}

// Cuts the name, then the separators before it: "/a//b" gives "/a", "/b" gives "/", "D:\x" gives
// "D:\" and a bare "b" gives "".
std::string folder_part(std::string_view path, PathStyle style) {
    size_t drive = drive_length(path, style);
    size_t end = path.size();
    while (end > drive && !is_separator(path[end - 1], style)) --end;
    std::string_view head = path.substr(0, end);
    size_t trimmed = head.size();
    while (trimmed > drive && is_separator(head[trimmed - 1], style)) --trimmed;
    // A head made only of separators after the drive is a root: it keeps them.
    if (trimmed == drive) return std::string(head);
    return std::string(head.substr(0, trimmed));
}

bool is_absolute_path(std::string_view path, PathStyle style) {
    if (style == PathStyle::posix) return path.starts_with('/');
    // "D:x" is not absolute: it depends on the current folder of that drive.
    bool drive = path.size() >= 3 && path[1] == ':' && is_separator(path[2], style);
    return drive || path.starts_with("\\\\") || path.starts_with("//");
}

std::string join_path(std::string_view folder, std::string_view name, PathStyle style) {
    bool bare = folder.empty() || ends_in_separator(folder, style);
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out.append(folder);
    if (!bare) out.push_back(style == PathStyle::windows ? '\\' : '/');
    out.append(name);
    return out;
}

std::string to_native_separators(std::string_view path, PathStyle style) {
    std::string out(path);
    if (style == PathStyle::windows) {
        for (char& c : out) {
            if (c == '/') c = '\\';
        }
    }
    return out;
}

std::string file_url(std::string_view absolute_path, PathStyle style) {
    bool windows = style == PathStyle::windows;
    std::string out = windows ? "file:///" : "file://";
    for (unsigned char c : absolute_path) {
        if (windows && c == '\\') c = '/';
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~' ||
                     (windows && c == ':');
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

std::string temp_name_prefix(unsigned long pid) {
    return std::string(TEMP_NAME_START) + std::to_string(pid) + ".";
}

std::optional<unsigned long> temp_name_writer(std::string_view entry) {
    if (!entry.starts_with(TEMP_NAME_START)) return std::nullopt;
    entry.remove_prefix(TEMP_NAME_START.size());
    size_t dot = entry.find('.');
    // At most nine digits, so the number fits a 32-bit unsigned long and std::stoul cannot throw.
    if (dot == std::string_view::npos || dot == 0 || dot > 9) return std::nullopt;
    std::string_view pid = entry.substr(0, dot);
    std::string_view tag = entry.substr(dot + 1);
    auto made_of = [](std::string_view text, std::string_view characters) {
        return !text.empty() && text.find_first_not_of(characters) == std::string_view::npos;
    };
    const std::string_view digits = "0123456789";
    const std::string_view letters =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // After the start, "42.7" and "42.aB3xY9" give 42, while "42.abc" is refused: letters count
    // only in a tag of exactly six characters.
    bool tagged = made_of(tag, digits) || (tag.size() == 6 && made_of(tag, letters));
    if (!made_of(pid, digits) || !tagged) return std::nullopt;
    return std::stoul(std::string(pid));
}

}  // namespace kelbrin
