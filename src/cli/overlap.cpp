/*
 * Decides, for folders that may overlap, which are walked and which sub-trees a walk skips.
 * plan_walks tidies the resolved paths, then compares the folders in pairs: a shared identity
 * settles a pair at once, otherwise reached_below retraces the walk segment by segment, asking
 * is_link about each folder on the way. The order of the input matters, because the earlier folder
 * of a pair keeps the files.
 */
#include "cli/overlap.h"

#include "platform/paths.h"
#include "tasks/scan.h"

namespace kelbrin::cli {
namespace {

// The segments of `path` below `tree` when the walk of `tree` reaches it; nullopt otherwise.
std::optional<std::string> reached_below(const std::string& tree, const std::string& path,
                                         const std::function<bool(const std::string&)>& is_link) {
    auto part = part_below(path, tree);
    if (!part) return std::nullopt;
    std::string below(*part);
    std::string on_the_way = tree;
    // When `below` is empty the loop does not run, and the empty text returned still counts as
    // reached.
    for (size_t start = 0; start < below.size();) {
        size_t end =
            below.find_first_of(NATIVE_PATH_STYLE == PathStyle::windows ? "\\/" : "/", start);
        if (end == std::string::npos) end = below.size();
        std::string_view segment = std::string_view(below).substr(start, end - start);
        on_the_way = join_path(on_the_way, segment);
        EntryKind kind = is_link(on_the_way) ? EntryKind::folder_link : EntryKind::folder;
        if (!walks_into(kind, segment)) return std::nullopt;
        start = end + 1;
    }
    return below;
}

}  // namespace

std::string tidy_path(std::string_view path) {
    std::string out;
    for (size_t start = 0; start <= path.size();) {
        size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        std::string_view segment = path.substr(start, end - start);
        // Only a separator at the very start is kept as the root. With '/' as separator,
        // "/a//./b/" becomes "/a/b".
        bool root = start == 0 && end < path.size();
        if (root && segment.empty()) {
            out += path[end];
        } else if (!segment.empty() && segment != ".") {
            if (!out.empty() && !ends_in_separator(out)) out += NATIVE_SEPARATOR;
            out += segment;
        }
        start = end + 1;
    }
    return out;
}

bool lies_within(std::string_view path, std::string_view tree) {
    return part_below(path, tree).has_value();
}

std::vector<FolderWalk> plan_walks(std::span<const FolderName> folders,
                                   const std::function<bool(const std::string&)>& is_link) {
    std::vector<std::string> tidy;
    for (const auto& folder : folders) tidy.push_back(tidy_path(folder.resolved));
    std::vector<FolderWalk> walks(folders.size());
    for (size_t i = 0; i < folders.size(); ++i) {
        for (size_t j = 0; j < folders.size(); ++j) {
            if (i == j) continue;
            // The identity must be present, since two empty optionals compare equal and
            // unidentified folders would pass as one.
            if (j < i && folders[i].identity && folders[i].identity == folders[j].identity) {
                walks[i].walked = false;
                continue;
            }
            auto below = reached_below(tidy[j], tidy[i], is_link);
            if (!below) continue;
            // Walk j reaches folder i: the earlier of the two lists i's files.
            if (j < i) {
                walks[i].walked = false;
            } else {
                // For "/a/b" then "/a", the second walk leaves out "/a/b"; in the other order
                // "/a/b" is not walked.
                walks[j].left_out.push_back(join_path(folders[j].given, *below));
            }
        }
    }
    return walks;
}

}  // namespace kelbrin::cli
