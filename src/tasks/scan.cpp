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
constexpr int TOP_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;  // the top may be a link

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

// What every walk of one tree shares: the filter's rules, the visitor, the flag that ends them
// all, and the tree's top, where walks that share the tree each start in a folder below it:
// open as top_fd, the walks open their folders from it by name (-1 for a walk on its own).
struct Tree {
    Tree(Date due_limit, bool pending, FoundTaskVisitor visitor)
        : limit(due_limit), pending_only(pending), visit(visitor) {}

    Date limit;
    bool pending_only;
    FoundTaskVisitor visit;
    std::atomic<bool> stop = false;
    int top_fd = -1;
    size_t top_size = 0;
};

// One walk's state: the path of the folder last entered, and the stack of folders with
// sub-folders left, each an ancestor of the next. Frames below first_held hold no descriptor.
struct Walk {
    Walk(Tree& shared, std::string_view root, void* visit_context)
        : tree(shared), context(visit_context), root_size(root.size()), path(root) {}
    ~Walk() {
        for (const Folder& folder : stack) {
            if (folder.fd >= 0) close(folder.fd);
        }
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    bool stopped() const { return tree.stop.load(std::memory_order_relaxed); }

    Tree& tree;
    void* context;
    size_t root_size;
    std::string path;
    std::vector<Folder> stack;
    size_t first_held = 0;
    size_t held = 0;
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

// The name in `path` that begins at `offset` (after the separator there) and ends before the
// next separator or at `end`; moves offset to its end.
std::string next_name(std::string_view path, size_t& offset, size_t end) {
    if (path[offset] == NATIVE_SEPARATOR) ++offset;
    size_t name_end = std::min(path.find(NATIVE_SEPARATOR, offset), end);
    std::string name(path.substr(offset, name_end - offset));
    offset = name_end;
    return name;
}

// Opens the folder `path` below the top open as top_fd, whose path is path's first top_size
// bytes, one name at a time and never through a link, as the walk itself goes down.
int open_below(int top_fd, std::string_view path, size_t top_size) {
    int fd = fcntl(top_fd, F_DUPFD_CLOEXEC, 0);
    for (size_t offset = top_size; fd >= 0 && offset < path.size();) {
        int next = openat(fd, next_name(path, offset, path.size()).c_str(), FOLDER_FLAGS);
        close(fd);
        fd = next;
    }
    return fd;
}

// Opens the walk's own top folder again: by name from the tree's top where walks share it.
int open_root(const Walk& w) {
    std::string root = w.path.substr(0, w.root_size);
    if (w.tree.top_fd >= 0) return open_below(w.tree.top_fd, root, w.tree.top_size);
    return open(root.c_str(), TOP_FLAGS);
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
        fd = open_root(w);
    }
    while (fd >= 0) {
        while (frame < last && w.stack[frame].path_size < offset) ++frame;
        if (w.stack[frame].path_size == offset && w.stack[frame].fd < 0 &&
            last - frame < HELD_FOLDERS) {
            hold(w, frame, fd);
            owned = false;
        }
        if (offset == end) break;
        int next = open_subfolder(w, fd, next_name(w.path, offset, end).c_str());
        if (owned) close(fd);
        fd = next;
        owned = true;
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
            if (is_temp_name(name)) continue;  // a file being written, or left by a killed writer
            if (w.tree.pending_only && !in_pending) continue;
            Date due = effective_due_date(name);
            if (due > w.tree.limit) continue;
            w.path.resize(name_start);
            w.path += name;
            if (!w.tree.visit(w.context, {w.path, due})) {
                w.tree.stop = true;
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
    while (!w.stopped() && !w.stack.empty()) {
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

// A tree walked by several threads: the sub-trees near the top that they share out, taken in
// order, and the first failure of any thread.
struct SharedTree {
    SharedTree(Date limit, bool pending, FoundTaskVisitor visit) : tree(limit, pending, visit) {}

    Tree tree;
    std::vector<std::string> subtrees;
    std::atomic<size_t> next_subtree = 0;
    std::mutex failure_lock;
    std::exception_ptr failure;
};

// Lists the folder at `path` (the top or below it) alone, its sub-folders going to the
// sub-trees to share.
void list_alone(SharedTree& shared, const std::string& path, void* context) {
    Walk w(shared.tree, path, context);
    int fd = open_root(w);
    if (fd < 0) return;
    list_folder(fd, w);
    take_subfolders(w, shared.subtrees);
}

// One thread's part: whole sub-trees, one after another, until none is left.
void walk_subtrees(SharedTree& shared, void* context) noexcept {
    try {
        size_t i;
        while ((i = shared.next_subtree++) < shared.subtrees.size() && !shared.tree.stop) {
            Walk w(shared.tree, shared.subtrees[i], context);
            int fd = open_root(w);
            if (fd < 0) continue;
            list_folder(fd, w);
            walk_stack(w);
        }
    } catch (...) {
        std::lock_guard lock(shared.failure_lock);
        if (!shared.failure) shared.failure = std::current_exception();
        shared.tree.stop = true;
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
    int fd = open(folder.c_str(), TOP_FLAGS);
    if (fd < 0) return true;
    Tree tree(*limit, filter == PENDING_FILTER, visit);
    Walk w(tree, folder, context);
    list_folder(fd, w);
    walk_stack(w);
    return true;
}

bool for_each_task_shared(const std::string& folder, std::string_view filter, Date today,
                          FoundTaskVisitor visit, std::span<void* const> contexts) {
    auto limit = due_limit(filter, today);
    if (!limit) return false;
    if (contexts.size() < 2 || !descriptors_for(contexts.size())) {
        return contexts.empty() || for_each_task(folder, filter, today, visit, contexts.front());
    }
    SharedTree shared(*limit, filter == PENDING_FILTER, visit);
    Tree& tree = shared.tree;
    tree.top_fd = open(folder.c_str(), TOP_FLAGS);
    if (tree.top_fd < 0) return true;
    tree.top_size = folder.size();
    // The folders nearest the top are listed here, until there are enough sub-trees to share
    // and to even out the threads' parts.
    const size_t enough = 8 * contexts.size();
    list_alone(shared, folder, contexts.front());
    size_t listed = 0;
    while (!tree.stop && listed < shared.subtrees.size() &&
           shared.subtrees.size() - listed < enough) {
        std::string path = shared.subtrees[listed++];
        list_alone(shared, path, contexts.front());
    }
    shared.next_subtree = listed;
    std::vector<std::thread> threads;
    for (void* context : contexts.subspan(1)) {
        try {
            threads.emplace_back(walk_subtrees, std::ref(shared), context);
        } catch (const std::system_error&) {
            break;  // the threads there are do it all
        }
    }
    walk_subtrees(shared, contexts.front());
    for (std::thread& thread : threads) thread.join();
    close(tree.top_fd);
    if (shared.failure) std::rethrow_exception(shared.failure);
    return true;
}

}  // namespace kelbrin
