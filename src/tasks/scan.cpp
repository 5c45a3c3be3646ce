#include "tasks/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/paths.h"

namespace kelbrin {
namespace {

struct Walk {
    Date limit;
    bool pending_only;
    const TaskVisitor& visit;
    bool stopped = false;
};

enum class Kind { folder, folder_link, file };

// A link to a folder is neither walked nor a task; a link to anything else is a file.
Kind kind_of(int dir_fd, const dirent* entry) {
    if (entry->d_type == DT_DIR) return Kind::folder;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return Kind::file;
    struct stat st {};
    if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::file;
    if (S_ISDIR(st.st_mode)) return Kind::folder;
    if (!S_ISLNK(st.st_mode)) return Kind::file;
    bool to_folder = fstatat(dir_fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    return to_folder ? Kind::folder_link : Kind::file;
}

bool is_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Walks one folder (opened as dir_fd, which this takes over) whose path is `path`.
void walk(int dir_fd, const std::string& path, Walk& w) {
    DIR* dir = fdopendir(dir_fd);
    if (dir == nullptr) {
        close(dir_fd);
        return;
    }
    bool in_pending = file_name(path) == PENDDIR;
    std::vector<std::string> subfolders;
    while (const dirent* entry = readdir(dir)) {
        if (is_dot(entry->d_name)) continue;
        Kind kind = kind_of(dirfd(dir), entry);
        if (kind == Kind::folder_link) continue;
        if (kind == Kind::folder) {
            if (std::string_view(entry->d_name) != DONEDIR) subfolders.emplace_back(entry->d_name);
            continue;
        }
        if (w.pending_only && !in_pending) continue;
        if (effective_due_date(entry->d_name) > w.limit) continue;
        if (!w.visit(join_path(path, entry->d_name))) {
            w.stopped = true;
            break;
        }
    }
    for (const auto& name : subfolders) {
        if (w.stopped) break;
        int child =
            openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) walk(child, join_path(path, name), w);
    }
    closedir(dir);
}

}  // namespace

bool for_each_task(const std::string& folder, std::string_view filter, Date today,
                   const TaskVisitor& visit) {
    auto limit = due_limit(filter, today);
    if (!limit) return false;
    Walk w{*limit, filter == PENDING_FILTER, visit};
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) walk(fd, folder, w);
    return true;
}

std::vector<std::string> scan_folder(const std::string& folder, std::string_view filter,
                                     Date today) {
    std::vector<std::string> found;
    for_each_task(folder, filter, today, [&](const std::string& path) {
        found.push_back(path);
        return found.size() < COUNTER;
    });
    return found;
}

Date local_today() {
    std::tm now = local_now();
    return {now.tm_year + 1900, now.tm_mon + 1, now.tm_mday};
}

}  // namespace kelbrin
