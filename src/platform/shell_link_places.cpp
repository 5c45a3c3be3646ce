/*
 * Pure text work on paths: a path is split into a root and its names, the names are compared,
 * dropped or added, and the result is joined again. For a share, each mount table line is cut into
 * fields, and the names of the UNC path are laid under the mount point when the file system type
 * and source fit. The two relative path functions are counterparts: one counts the names two paths
 * have in common and writes the rest as steps, the other takes such steps from a folder. No state
 * is kept between calls.
 */
#include "platform/shell_link_places.h"

#include <algorithm>
#include <vector>

#include "platform/paths.h"

namespace kelbrin {
namespace {

// Changes A to Z only, so the bytes of multi-byte UTF-8 characters pass through untouched.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string text) {
    for (char& c : text) c = ascii_lower(c);
    return text;
}

// POSIX names must match byte for byte. In Windows style only ASCII letters match in either case;
// "É" and "é" stay different.
bool same_name(std::string_view a, std::string_view b, PathStyle style) {
    if (style == PathStyle::posix) return a == b;
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

// The root ("/", "D:\", "\\server\share\") and the names after it.
struct SplitPath {
    std::string root;
    std::vector<std::string> names;
};

// "D:\a\\b" gives the root "D:\" and the names "a" and "b". A relative path gives an empty root.
SplitPath split_path(std::string_view path, PathStyle style) {
    SplitPath out;
    size_t at = 0;
    if (style == PathStyle::windows && path.size() >= 2 && is_separator(path[0], style) &&
        is_separator(path[1], style)) {
        // \\server\share is the root of a UNC path.
        size_t server_end = path.find_first_of("\\/", 2);
        size_t share_end =
            server_end == path.npos ? path.npos : path.find_first_of("\\/", server_end + 1);
        // With no separator after the share, or no share at all, the whole text is the root and no
        // names follow.
        at = share_end == path.npos ? path.size() : share_end;
    } else if (style == PathStyle::windows && path.size() >= 2 && path[1] == ':') {
        at = 2;
    }
    out.root = path.substr(0, at);
    // The root carries its own separator, so joined() puts none before the first name. "D:a" has
    // none here and keeps the root "D:".
    if (at < path.size() && is_separator(path[at], style)) out.root += NATIVE_SEPARATOR;
    while (at < path.size()) {
        size_t end = std::min(path.size(),
                              path.find_first_of(style == PathStyle::windows ? "\\/" : "/", at));
        // Doubled and trailing separators would give empty names, which are skipped.
        if (end > at) out.names.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::string joined(const SplitPath& path, char separator) {
    std::string out = path.root;
    for (size_t i = 0; i < path.names.size(); ++i) {
        if (i > 0) out += separator;
        out += path.names[i];
    }
    return out;
}

// A mount table field with its octal escapes (\040 for a blank) decoded.
std::string unescaped(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        bool octal = field[i] == '\\' && i + 3 < field.size() &&
                     std::all_of(field.begin() + i + 1, field.begin() + i + 4,
                                 [](char c) { return c >= '0' && c <= '7'; });
        if (!octal) {
            out += field[i];
            continue;
        }
        // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
        out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                 field[i + 3] - '0');
        i += 3;
    }
    return out;
}

std::vector<std::string> fields_of(std::string_view line) {
    std::vector<std::string> fields;
    for (size_t at = 0; at < line.size();) {
        size_t end = std::min(line.size(), line.find_first_of(" \t", at));
        // Decoding comes after the cut, so an escaped blank in a mount point does not split the
        // field.
        if (end > at) fields.push_back(unescaped(line.substr(at, end - at)));
        at = end + 1;
    }
    return fields;
}

// The names of `path` after the leading ones that `prefix` gives (in any case), or nullopt.
std::optional<std::vector<std::string>> names_below(const std::vector<std::string>& path,
                                                    const std::vector<std::string>& prefix) {
    if (prefix.size() > path.size()) return std::nullopt;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (!same_name(path[i], prefix[i], PathStyle::windows)) return std::nullopt;
    }
    return std::vector<std::string>(path.begin() + static_cast<long>(prefix.size()), path.end());
}

}  // namespace

std::vector<std::string> share_paths_in_mount_table(std::string_view unc,
                                                    std::string_view mount_table) {
    std::vector<std::string> found;
    if (!unc.starts_with("\\\\")) return found;
    // Without the leading "\\" the server and share come out as the first two names instead of the
    // root.
    std::vector<std::string> names = split_path(unc.substr(2), PathStyle::windows).names;
    if (names.size() < 2) return found;
    for (size_t at = 0; at < mount_table.size();) {
        size_t end = std::min(mount_table.size(), mount_table.find('\n', at));
        std::vector<std::string> f = fields_of(mount_table.substr(at, end - at));
        at = end + 1;
        if (f.size() < 3) continue;
        std::optional<std::vector<std::string>> rest;
        if ((f[2] == "cifs" || f[2] == "smb3") && f[0].starts_with("//")) {
            // With //nas/docs/a mounted at /mnt, \\NAS\docs\a\b.txt leaves "b.txt" and gives
            // /mnt/b.txt; \\nas\docs\c gives nothing.
            rest = names_below(names, split_path(f[0].substr(2), PathStyle::windows).names);
        } else if (f[2] == "fuse.smbnetfs") {
            rest = names;
        } else if (f[2] == "fuse.gvfsd-fuse") {
            // The desktop's own client names each share it has mounted so, in small letters.
            rest = std::vector<std::string>{"smb-share:server=" + lower(names[0]) +
                                            ",share=" + lower(names[1])};
            rest->insert(rest->end(), names.begin() + 2, names.end());
        }
        if (!rest) continue;
        SplitPath local{f[1], *rest};
        // A mount at "/" already ends in the separator; with no names left, the mount point itself
        // is the answer.
        if (!rest->empty() && !local.root.ends_with('/')) local.root += '/';
        found.push_back(joined(local, '/'));
    }
    return found;
}

std::optional<std::string> relative_link_path(std::string_view folder, std::string_view target) {
    SplitPath from = split_path(folder, NATIVE_PATH_STYLE);
    SplitPath to = split_path(target, NATIVE_PATH_STYLE);
    if (!same_name(from.root, to.root, NATIVE_PATH_STYLE) || to.names.empty()) return std::nullopt;
    // A POSIX name may hold a "\", which would read as a separator in the Windows form.
    for (const auto& name : to.names) {
        if (name.find('\\') != name.npos) return std::nullopt;
    }
    size_t common = 0;
    // The target's last name is never counted as common, so the result always ends in a name:
    // folder /a/b with target /a/b gives "..\b".
    while (common < from.names.size() && common + 1 < to.names.size() &&
           same_name(from.names[common], to.names[common], NATIVE_PATH_STYLE)) {
        ++common;
    }
    std::string out;
    // One step up for each folder name not shared: from /u/links to /u/docs/x, common is 1 and the
    // result is "..\docs\x".
    for (size_t i = common; i < from.names.size(); ++i) out += "..\\";
    if (out.empty()) out = ".\\";
    for (size_t i = common; i < to.names.size(); ++i) {
        out += to.names[i];
        if (i + 1 < to.names.size()) out += '\\';
    }
    return out;
}

std::string path_from_link_folder(std::string_view folder, std::string_view relative) {
    SplitPath path = split_path(folder, NATIVE_PATH_STYLE);
    for (const auto& name : split_path(relative, PathStyle::windows).names) {
        if (name == "..") {
            // At the root a further ".." has no effect.
            if (!path.names.empty()) path.names.pop_back();
        } else if (name != ".") {
            path.names.push_back(name);
        }
    }
    return joined(path, NATIVE_SEPARATOR);
}

}  // namespace kelbrin
