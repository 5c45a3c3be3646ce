#include "tasks/scan.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/paths.h"
#include "platform/walk.h"

namespace kelbrin {
namespace {

// How many folders keep a handle for the sub-folders they still have to give; a folder beyond
// them is opened again, one name at a time, when the walk comes back to it. Bounds the
// descriptors of the walk whatever the depth.
constexpr size_t HELD_FOLDERS = 16;

// A listed folder whose sub-folders are still being walked. Its path is the walk's path cut to
// path_size; its handle is closed while it holds none.
struct Folder {
    size_t path_size;
    std::vector<std::string> subfolders;
    size_t next = 0;
    WalkFolder handle;
};

// What every walk of one tree shares: the filter's rules, the visitor, the flag that ends them
// all, and the tree's top, where walks that share the tree each start in a folder below it:
// open as top, the walks open their folders from it by name (closed for a walk on its own).
struct Tree {
    Tree(Date due_limit, bool pending, FoundTaskVisitor visitor)
        : limit(due_limit), pending_only(pending), visit(visitor) {}

    Date limit;
    bool pending_only;
    FoundTaskVisitor visit;
    std::atomic<bool> stop = false;
    WalkFolder top;
    size_t top_size = 0;
};

// One walk's state: the path of the folder last entered, and the stack of folders with
// sub-folders left, each an ancestor of the next. Frames below first_held hold no handle.
struct Walk {
    Walk(Tree& shared, std::string_view root, void* visit_context)
        : tree(shared), context(visit_context), root_size(root.size()), path(root) {}

    bool stopped() const { return tree.stop.load(std::memory_order_relaxed); }

    Tree& tree;
    void* context;
    size_t root_size;
    std::string path;
    std::vector<Folder> stack;
    size_t first_held = 0;
    size_t held = 0;
    // One listing for every folder of the walk, its room kept.
    Listing listing;
};

void release(Walk& w, Folder& folder) {
    folder.handle.close();
    --w.held;
}

// Gives the folder at `index` its handle; beyond HELD_FOLDERS the highest folder that holds
// one lets it go.
void hold(Walk& w, size_t index, WalkFolder&& handle) {
    w.stack[index].handle = std::move(handle);
    ++w.held;
    w.first_held = std::min(w.first_held, index);
    if (w.held <= HELD_FOLDERS) return;
    while (!w.stack[w.first_held].handle.is_open()) ++w.first_held;
    release(w, w.stack[w.first_held]);
    while (w.first_held < w.stack.size() && !w.stack[w.first_held].handle.is_open()) {
        ++w.first_held;
    }
}

void pop(Walk& w) {
    if (w.stack.back().handle.is_open()) release(w, w.stack.back());
    w.stack.pop_back();
    w.first_held = std::min(w.first_held, w.stack.size());
}

// Opens a sub-folder of `parent`. When the process is out of descriptors, the other folders
// that hold one let theirs go, to be opened again when the walk comes back.
WalkFolder open_subfolder(Walk& w, const WalkFolder& parent, const char* name) {
    WalkFolder folder;
    if (open_walk_subfolder(parent, name, folder).status != WalkStatus::out_of_handles) {
        return folder;
    }
    for (Folder& other : w.stack) {
        if (other.handle.is_open() && &other.handle != &parent) release(w, other);
    }
    open_walk_subfolder(parent, name, folder);
    return folder;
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

// Opens the folder `path` below the open `top`, whose path is path's first top_size bytes, one
// name at a time and never through a link, as the walk itself goes down.
WalkFolder open_below(const WalkFolder& top, std::string_view path, size_t top_size) {
    WalkFolder folder;
    duplicate_walk_folder(top, folder);
    for (size_t offset = top_size; folder.is_open() && offset < path.size();) {
        WalkFolder next;
        open_walk_subfolder(folder, next_name(path, offset, path.size()).c_str(), next);
        folder = std::move(next);
    }
    return folder;
}

// Opens the walk's own top folder again: by name from the tree's top where walks share it.
WalkFolder open_root(const Walk& w) {
    std::string root = w.path.substr(0, w.root_size);
    if (w.tree.top.is_open()) return open_below(w.tree.top, root, w.tree.top_size);
    WalkFolder folder;
    open_walk_top(root, folder);
    return folder;
}

// Opens the last folder of the stack again from its highest ancestor that holds a handle, else
// from the walk's top, one name at a time and never through a link, so that neither PATH_MAX
// nor a link put in place meanwhile leads the walk elsewhere. The folders on the way that the
// walk comes back to next keep their handle.
void reopen_last(Walk& w) {
    const size_t last = w.stack.size() - 1;
    const size_t end = w.stack[last].path_size;
    while (w.first_held < last && !w.stack[w.first_held].handle.is_open()) ++w.first_held;
    size_t frame = 0;
    size_t offset = w.root_size;
    // The folder reached so far: `from` while it is a held ancestor's, else `owned`.
    WalkFolder owned;
    const WalkFolder* from = &owned;
    if (w.first_held < last) {
        frame = w.first_held + 1;
        offset = w.stack[w.first_held].path_size;
        from = &w.stack[w.first_held].handle;
    } else {
        owned = open_root(w);
    }
    while (from->is_open()) {
        while (frame < last && w.stack[frame].path_size < offset) ++frame;
        if (from == &owned && w.stack[frame].path_size == offset &&
            !w.stack[frame].handle.is_open() && last - frame < HELD_FOLDERS) {
            hold(w, frame, std::move(owned));
            from = &w.stack[frame].handle;
        }
        if (offset == end) break;
        WalkFolder next = open_subfolder(w, *from, next_name(w.path, offset, end).c_str());
        owned = std::move(next);
        from = &owned;
    }
}

// Lists the open folder whose path is w.path: its files go to the visitor, and a folder with
// sub-folders goes on the stack, keeping the handle.
void list_folder(WalkFolder&& folder, Walk& w) {
    Listing& listing = w.listing;
    list_walk_folder(folder, listing, false);
    bool in_pending = file_name_view(w.path) == PENDDIR;
    // Each file's path is the folder's with its name appended, then cut back: no allocation.
    const size_t folder_size = w.path.size();
    if (!w.path.empty() && !ends_in_separator(w.path)) w.path += NATIVE_SEPARATOR;
    const size_t name_start = w.path.size();
    std::vector<std::string> subfolders;
    for (size_t i = 0; i < listing.size(); ++i) {
        std::string_view name = listing.name(i);
        EntryKind kind = listing.kind(i);
        if (kind == EntryKind::unknown) kind = entry_kind(folder, listing.c_name(i));
        if (kind == EntryKind::folder_link) continue;
        if (kind == EntryKind::folder) {
            if (name != DONEDIR) subfolders.emplace_back(name);
            continue;
        }
        if (w.tree.pending_only && !in_pending) continue;
        Date due = effective_due_date(name);
        if (due > w.tree.limit) continue;
        w.path.resize(name_start);
        w.path += name;
        if (!w.tree.visit(w.context, {w.path, due})) {
            w.tree.stop = true;
            return;
        }
    }
    w.path.resize(folder_size);
    if (subfolders.empty()) return;
    w.stack.push_back({w.path.size(), std::move(subfolders), 0, {}});
    hold(w, w.stack.size() - 1, std::move(folder));
}

// Depth first from the folders on the stack: each sub-folder is opened from its parent's
// handle, and a parent leaves the stack as soon as it has given its last sub-folder.
void walk_stack(Walk& w) {
    while (!w.stopped() && !w.stack.empty()) {
        if (!w.stack.back().handle.is_open()) reopen_last(w);
        if (!w.stack.back().handle.is_open()) {
            pop(w);
            continue;
        }
        Folder& parent = w.stack.back();
        w.path.resize(parent.path_size);
        const std::string& name = parent.subfolders[parent.next++];
        WalkFolder folder = open_subfolder(w, parent.handle, name.c_str());
        if (folder.is_open()) {
            if (!ends_in_separator(w.path)) w.path += NATIVE_SEPARATOR;
            w.path += name;
        }
        if (parent.next == parent.subfolders.size()) pop(w);
        if (folder.is_open()) list_folder(std::move(folder), w);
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
    WalkFolder folder = open_root(w);
    if (!folder.is_open()) return;
    list_folder(std::move(folder), w);
    take_subfolders(w, shared.subtrees);
}

// One thread's part: whole sub-trees, one after another, until none is left.
void walk_subtrees(SharedTree& shared, void* context) noexcept {
    try {
        size_t i;
        while ((i = shared.next_subtree++) < shared.subtrees.size() && !shared.tree.stop) {
            Walk w(shared.tree, shared.subtrees[i], context);
            WalkFolder folder = open_root(w);
            if (!folder.is_open()) continue;
            list_folder(std::move(folder), w);
            walk_stack(w);
        }
    } catch (...) {
        std::lock_guard lock(shared.failure_lock);
        if (!shared.failure) shared.failure = std::current_exception();
        shared.tree.stop = true;
    }
}

}  // namespace

bool for_each_task(const std::string& folder, std::string_view filter, Date today,
                   FoundTaskVisitor visit, void* context) {
    auto limit = due_limit(filter, today);
    if (!limit) return false;
    WalkFolder top;
    if (!open_walk_top(folder, top).ok()) return true;
    Tree tree(*limit, filter == PENDING_FILTER, visit);
    Walk w(tree, folder, context);
    list_folder(std::move(top), w);
    walk_stack(w);
    return true;
}

bool for_each_task_shared(const std::string& folder, std::string_view filter, Date today,
                          FoundTaskVisitor visit, std::span<void* const> contexts) {
    auto limit = due_limit(filter, today);
    if (!limit) return false;
    // With too few descriptors for every walk, one walk does it all, as it gets by with any
    // number.
    if (contexts.size() < 2 || !walk_handles_available(contexts.size() * 2 * HELD_FOLDERS)) {
        return contexts.empty() || for_each_task(folder, filter, today, visit, contexts.front());
    }
    SharedTree shared(*limit, filter == PENDING_FILTER, visit);
    Tree& tree = shared.tree;
    if (!open_walk_top(folder, tree.top).ok()) return true;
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
    if (shared.failure) std::rethrow_exception(shared.failure);
    return true;
}

}  // namespace kelbrin
