#include "tasks/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <stddef.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/paths.h"

namespace kelbrin {
namespace {

// How many folders keep a descriptor for the sub-folders they still have to give; a folder
// beyond them is opened again, one name at a time, when the walk comes back to it. Bounds the
// descriptors of the walk whatever the depth.
constexpr size_t HELD_FOLDERS = 16;

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder is listed straight from its descriptor, in pieces of this size: no directory stream
// with its own checks and copy of the descriptor, which a walk of many small folders pays for
// in system calls.
constexpr size_t ENTRIES_BUFFER = 32 * 1024;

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
    std::atomic<bool>* stop_all = nullptr;  // set, and heeded, by walks that share a tree
    // One listing buffer for every folder of the walk.
    std::unique_ptr<char[]> entries = std::make_unique_for_overwrite<char[]>(ENTRIES_BUFFER);
};

enum class Kind { folder, folder_link, file };

// A link to a folder is neither walked nor a task; a link to anything else is a file.
Kind kind_of(int dir_fd, unsigned char type, const char* name) {
    if (type == DT_DIR) return Kind::folder;
    if (type != DT_UNKNOWN && type != DT_LNK) return Kind::file;
    struct stat st {};
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::file;
    if (S_ISDIR(st.st_mode)) return Kind::folder;
    if (!S_ISLNK(st.st_mode)) return Kind::file;
    bool to_folder = fstatat(dir_fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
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
// visitor, and a folder with sub-folders goes on the stack, keeping the descriptor.
void list_folder(int fd, Walk& w) {
    bool in_pending = file_name_view(w.path) == PENDDIR;
    // Each file's path is the folder's with its name appended, then cut back: no allocation.
    const size_t folder_size = w.path.size();
    if (!w.path.empty() && !ends_in_separator(w.path)) w.path += NATIVE_SEPARATOR;
    const size_t name_start = w.path.size();
    std::vector<std::string> subfolders;
    char* buffer = w.entries.get();
    ssize_t filled;
    while ((filled = getdents64(fd, buffer, ENTRIES_BUFFER)) > 0) {
        for (ssize_t at = 0; at < filled;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (is_dot(name)) continue;
            Kind kind = kind_of(fd, entry->d_type, name);
            if (kind == Kind::folder_link) continue;
            if (kind == Kind::folder) {
                if (std::string_view(name) != DONEDIR) subfolders.emplace_back(name);
                continue;
            }
            if (w.pending_only && !in_pending) continue;
            Date due = effective_due_date(name);
            if (due > w.limit) continue;
            w.path.resize(name_start);
            w.path += name;
            if (!w.visit(w.context, {w.path, due})) {
                w.stopped = true;
                if (w.stop_all) w.stop_all->store(true, std::memory_order_relaxed);
                close(fd);
                return;
            }
        }
    }
    w.path.resize(folder_size);
    if (subfolders.empty()) {
        close(fd);
        return;
    }
    w.stack.push_back({w.path.size(), std::move(subfolders)});
    hold(w, w.stack.size() - 1, fd);
}

// Depth first from the folders on the stack: each sub-folder is opened from its parent's
// descriptor, and a parent leaves the stack as soon as it has given its last sub-folder.
void walk_stack(Walk& w) {
    while (!w.stopped && !w.stack.empty()) {
        if (w.stop_all && w.stop_all->load(std::memory_order_relaxed)) return;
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

// The sub-folders that the walk's last listing put on its stack, as full paths.
void take_subfolders(Walk& w, std::vector<std::string>& paths) {
    if (w.stack.empty()) return;
    std::string prefix = w.path;
    if (!ends_in_separator(prefix)) prefix += NATIVE_SEPARATOR;
    for (const std::string& name : w.stack.back().subfolders) paths.push_back(prefix + name);
}

// Opens the folder `path` below the top folder, open as top_fd with the path's first top_size
// bytes, one name at a time and never through a link, as the walk itself goes down.
int open_below(int top_fd, const std::string& path, size_t top_size) {
    int fd = top_fd;
    size_t offset = top_size;
    while (fd >= 0 && offset < path.size()) {
        if (path[offset] == NATIVE_SEPARATOR) ++offset;
        size_t name_end = std::min(path.find(NATIVE_SEPARATOR, offset), path.size());
        int next = openat(fd, path.substr(offset, name_end - offset).c_str(), FOLDER_FLAGS);
        if (fd != top_fd) close(fd);
        fd = next;
        offset = name_end;
    }
    return fd == top_fd ? -1 : fd;
}

// A tree walked by several threads: the sub-trees near the top that they share out, taken in
// order, and the first failure of any thread.
struct SharedTree {
    SharedTree(const std::string& folder, Date due_limit, bool pending, FoundTaskVisitor visitor)
        : top(folder),
          top_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          limit(due_limit),
          pending_only(pending),
          visit(visitor) {}
    ~SharedTree() {
        if (top_fd >= 0) close(top_fd);
    }
    SharedTree(const SharedTree&) = delete;
    SharedTree& operator=(const SharedTree&) = delete;

    std::string top;
    int top_fd;
    Date limit;
    bool pending_only;
    FoundTaskVisitor visit;
    std::vector<std::string> subtrees;
    std::atomic<size_t> next_subtree{0};
    std::atomic<bool> stop{false};
    std::mutex failure_lock;
    std::exception_ptr failure;
};

// Lists the folder at `path` (below the top) alone, its sub-folders going to `subtrees`.
void list_alone(SharedTree& tree, const std::string& path, void* context,
                std::vector<std::string>& subtrees) {
    Walk w(path, tree.limit, tree.pending_only, tree.visit, context);
    w.stop_all = &tree.stop;
    int fd = path == tree.top ? fcntl(tree.top_fd, F_DUPFD_CLOEXEC, 0)
                              : open_below(tree.top_fd, path, tree.top.size());
    if (fd < 0) return;
    list_folder(fd, w);
    take_subfolders(w, subtrees);
}

// One thread's part: whole sub-trees, one after another, until none is left.
void walk_subtrees(SharedTree& tree, void* context) noexcept {
    try {
        size_t i;
        while ((i = tree.next_subtree++) < tree.subtrees.size() && !tree.stop) {
            const std::string& path = tree.subtrees[i];
            Walk w(path, tree.limit, tree.pending_only, tree.visit, context);
            w.stop_all = &tree.stop;
            int fd = open_below(tree.top_fd, path, tree.top.size());
            if (fd < 0) continue;
            list_folder(fd, w);
            walk_stack(w);
        }
    } catch (...) {
        std::lock_guard lock(tree.failure_lock);
        if (!tree.failure) tree.failure = std::current_exception();
        tree.stop = true;
    }
}

// Whether the process may open enough descriptors for `walks` walks at once: with fewer, one
// walk does it all, as it gets by with any number.
bool descriptors_for(size_t walks) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 64 + walks * 2 * HELD_FOLDERS;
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

bool for_each_task_shared(const std::string& folder, std::string_view filter, Date today,
                          FoundTaskVisitor visit, std::span<void* const> contexts) {
    auto limit = due_limit(filter, today);
    if (!limit) return false;
    // Sub-trees are opened from the top by name; the walk of each goes on as a walk of its own.
    if (contexts.size() < 2 || folder.size() > PATH_MAX / 2 || !descriptors_for(contexts.size()))
        return for_each_task(folder, filter, today, visit, contexts.front());
    SharedTree tree(folder, *limit, filter == PENDING_FILTER, visit);
    if (tree.top_fd < 0) return true;
    // The folders nearest the top are listed here, until there are enough sub-trees to share
    // and to even out the threads' parts.
    const size_t enough = 8 * contexts.size();
    list_alone(tree, folder, contexts.front(), tree.subtrees);
    size_t listed = 0;
    while (!tree.stop && listed < tree.subtrees.size() && tree.subtrees.size() - listed < enough &&
           tree.subtrees[listed].size() < PATH_MAX / 2) {
        std::string path = tree.subtrees[listed++];
        list_alone(tree, path, contexts.front(), tree.subtrees);
    }
    tree.next_subtree = listed;
    std::vector<std::thread> threads;
    for (void* context : contexts.subspan(1)) {
        try {
            threads.emplace_back(walk_subtrees, std::ref(tree), context);
        } catch (const std::system_error&) {
            break;  // the threads there are do it all
        }
    }
    walk_subtrees(tree, contexts.front());
    for (std::thread& thread : threads) thread.join();
    if (tree.failure) std::rethrow_exception(tree.failure);
    return true;
}

}  // namespace kelbrin
