// Registered folders that overlap (one inside another, or one given twice, also under another
// name): each file is listed once, under the first folder that holds it. Pure: whether a path
// is a symbolic link is asked, and what each folder is comes with it.
#pragma once
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kelbrin::cli {

// The path without "." segments, doubled separators or trailing separators; the root stays.
std::string tidy_path(std::string_view path);

// How one folder is walked.
struct FolderWalk {
    bool walked = true;  // false: an earlier folder's walk reaches all of it
    // Sub-trees, written below this folder as given, whose files an earlier folder lists.
    std::vector<std::string> left_out;
};

// A registered folder, told apart from the others by what it is, not by its text.
struct FolderName {
    std::string given;     // absolute, as given
    std::string resolved;  // with the links on it resolved; `given` where that cannot be
    std::optional<FileIdentity> identity;
};

// The walk of each folder. A folder's walk reaches another that lies below it (their resolved
// paths compared) unless a folder on the way, or that folder itself, is a symbolic link or a
// done folder "済", which walks never enter. A folder that is an earlier one under another name
// (the same identity: through a link, or another mount of one share) is not walked again.
std::vector<FolderWalk> plan_walks(std::span<const FolderName> folders,
                                   const std::function<bool(const std::string&)>& is_link);

// True when `path` is `tree` or lies below it (`tree` without a trailing separator).
bool lies_within(std::string_view path, std::string_view tree);

}  // namespace kelbrin::cli
