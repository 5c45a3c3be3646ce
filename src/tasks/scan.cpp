#include "tasks/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/paths.h"

namespace kelbrin {
namespace {

// How many folders keep a descriptor for the sub-folders they still have to give; a folder
// beyond them is opened again, one name at a time, when the walk comes back to it. Bounds the
// descriptors of the walk whatever the depth.
constexpr size_t HELD_FOLDERS = 16;

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A listed folder whose sub-folders are still being walked. Its path is the walk's path cut to
// path_size; fd is -1 while it holds no descriptor.
struct Folder {
    size_t path_size;
    std::vector<std::string> subfolders;
    size_t next = 0;
    int fd = -1;
};

// The walk's state: the path of the folder last entered, and the stack of folders with
// sub-folders left, each an ancestor of the next. Frames below first_held hold no descriptor.
struct Walk {
    Walk(std::string_view root, Date due_limit, bool pending, FoundTaskVisitor visitor,
         void* visit_context)
        : limit(due_limit),
          pending_only(pending),
          visit(visitor),
          context(visit_context),
          root_size(root.size()),
          path(root) {}
    ~Walk() {
        for (const Folder& folder : stack) {
            if (folder.fd >= 0) close(folder.fd);
        }
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    Date limit;
    bool pending_only;
    FoundTaskVisitor visit;
    void* context;
    size_t root_size;
    std::string path;
    std::vector<Folder> stack;
    size_t first_held = 0;
    size_t held = 0;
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

void release(Walk& w, Folder& folder) {
    close(folder.fd);
    folder.fd = -1;
    --w.held;
}

// Gives the folder at `index` its descriptor; beyond HELD_FOLDERS the highest folder that holds
// one lets it go.
void hold(Walk& w, size_t index, int fd) {
    w.stack[index].fd = fd;
    ++w.held;
    w.first_held = std::min(w.first_held, index);
    if (w.held <= HELD_FOLDERS) return;
    while (w.stack[w.first_held].fd < 0) ++w.first_held;
    release(w, w.stack[w.first_held]);
    while (w.first_held < w.stack.size() && w.stack[w.first_held].fd < 0) ++w.first_held;
}

void pop(Walk& w) {
    if (w.stack.back().fd >= 0) release(w, w.stack.back());
    w.stack.pop_back();
    w.first_held = std::min(w.first_held, w.stack.size());
}

// Opens a sub-folder of the folder open as dir_fd. When the process is out of descriptors, the
// other folders that hold one let theirs go, to be opened again when the walk comes back.
int open_subfolder(Walk& w, int dir_fd, const char* name) {
    int fd = openat(dir_fd, name, FOLDER_FLAGS);
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
    for (Folder& folder : w.stack) {
        if (folder.fd >= 0 && folder.fd != dir_fd) release(w, folder);
    }
    return openat(dir_fd, name, FOLDER_FLAGS);
}

// Opens the last folder of the stack again from its highest ancestor that holds a descriptor,
// else from the walk's top, one name at a time and never through a link, so that neither
// PATH_MAX nor a link put in place meanwhile leads the walk elsewhere. The folders on the way
// that the walk comes back to next keep their descriptor.
void reopen_last(Walk& w) {
    const size_t last = w.stack.size() - 1;
    const size_t end = w.stack[last].path_size;
    while (w.first_held < last && w.stack[w.first_held].fd < 0) ++w.first_held;
    size_t frame = 0;
    size_t offset = w.root_size;
    int fd = -1;
    bool owned = true;
    if (w.first_held < last) {
        frame = w.first_held + 1;
        offset = w.stack[w.first_held].path_size;
        fd = w.stack[w.first_held].fd;
        owned = false;
    } else {
        fd = open(w.path.substr(0, w.root_size).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    while (fd >= 0) {
        while (frame < last && w.stack[frame].path_size < offset) ++frame;
        if (w.stack[frame].path_size == offset && w.stack[frame].fd < 0 &&
            last - frame < HELD_FOLDERS) {
            hold(w, frame, fd);
            owned = false;
        }
        if (offset == end) break;
        if (w.path[offset] == NATIVE_SEPARATOR) ++offset;
        size_t name_end = std::min(w.path.find(NATIVE_SEPARATOR, offset), end);
        int next = open_subfolder(w, fd, w.path.substr(offset, name_end - offset).c_str());
        if (owned) close(fd);
        fd = next;
        owned = true;
        offset = name_end;
    }
    if (owned && fd >= 0) close(fd);
}

// Lists the folder open as fd (which this takes over) whose path is w.path: its files go to the
// visitor, and a folder with sub-folders goes on the stack, its listing closed.
void list_folder(int fd, Walk& w) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), closedir);
    if (!dir) {
        close(fd);
        return;
    }
    bool in_pending = file_name_view(w.path) == PENDDIR;
    // Each file's path is the folder's with its name appended, then cut back: no allocation.
    const size_t folder_size = w.path.size();
    if (!w.path.empty() && !ends_in_separator(w.path)) w.path += NATIVE_SEPARATOR;
    const size_t name_start = w.path.size();
    std::vector<std::string> subfolders;
    while (const dirent* entry = readdir(dir.get())) {
        if (is_dot(entry->d_name)) continue;
        Kind kind = kind_of(fd, entry);
        if (kind == Kind::folder_link) continue;
        if (kind == Kind::folder) {
            if (std::string_view(entry->d_name) != DONEDIR) subfolders.emplace_back(entry->d_name);
            continue;
        }
        if (w.pending_only && !in_pending) continue;
        Date due = effective_due_date(entry->d_name);
        if (due > w.limit) continue;
        w.path.resize(name_start);
        w.path += entry->d_name;
        if (!w.visit(w.context, {w.path, due})) {
            w.stopped = true;
            return;
        }
    }
    w.path.resize(folder_size);
    if (subfolders.empty()) return;
    int kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    w.stack.push_back({w.path.size(), std::move(subfolders)});
    if (kept >= 0) hold(w, w.stack.size() - 1, kept);
}

// Depth first from the folders on the stack: each sub-folder is opened from its parent's
// descriptor, and a parent leaves the stack as soon as it has given its last sub-folder.
void walk_stack(Walk& w) {
    while (!w.stopped && !w.stack.empty()) {
        if (w.stack.back().fd < 0) reopen_last(w);
        if (w.stack.back().fd < 0) {
            pop(w);
            continue;
        }
        Folder& parent = w.stack.back();
        w.path.resize(parent.path_size);
        const std::string& name = parent.subfolders[parent.next++];
        int fd = open_subfolder(w, parent.fd, name.c_str());
        if (fd >= 0) {
            if (!ends_in_separator(w.path)) w.path += NATIVE_SEPARATOR;
            w.path += name;
        }
        if (parent.next == parent.subfolders.size()) pop(w);
        if (fd >= 0) list_folder(fd, w);
    }
}

}  // namespace

bool for_each_task(const std::string& folder, std::string_view filter, Date today,
                   FoundTaskVisitor visit, void* context) {
    auto limit = due_limit(filter, today);
    if (!limit) return false;
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    Walk w(folder, *limit, filter == PENDING_FILTER, visit, context);
    list_folder(fd, w);
    walk_stack(w);
    return true;
}

}  // namespace kelbrin
