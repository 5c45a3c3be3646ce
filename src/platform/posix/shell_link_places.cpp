/*
 * Finds the local mount behind a Windows share name and tells whether two paths lie on one mounted
 * file system; with no existing mount path the target comes back unchanged, and a failed stat
 * counts as false.
 */
#include "platform/shell_link_places.h"

#include <sys/stat.h>

#include "platform/files.h"

namespace kelbrin {

std::string target_on_this_system(const std::string& target) {
    if (!target.starts_with("\\\\")) return target;
    // The kernel's table of this process's mounts; it is never large.
    auto table = read_small_file("/proc/self/mounts", 16 << 20);
    for (const auto& path : share_paths_in_mount_table(target, table.value_or(""))) {
        if (exists_through_links(path)) return path;
    }
    return target;
}

bool on_one_volume(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

}  // namespace kelbrin
