// for_each_task_shared: a large tree shared out among walks on threads of their own.
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "tasks/listings_ahead.h"
#include "tasks/scan.h"
#include "tasks/tree_walk.h"

namespace kelbrin::walk {
namespace {

// A sub-tree that walks share out: its top's full path, its place in the walk's order, and the
// request for its listing where threads fetch ahead, which whoever walks it takes.
struct Subtree {
    std::string path;
    WalkKey key;
    std::shared_ptr<AheadListing> ahead;
};

// The sub-folders that the walk's last listing put on its stack, with their requests ahead.
void take_subfolders(Walk& w, std::vector<Subtree>& subtrees) {
    if (w.stack.empty()) return;
    Folder& folder = w.stack.back();
    std::string prefix = w.path;
    if (!ends_in_separator(prefix)) prefix += NATIVE_SEPARATOR;
    for (size_t i = 0; i < folder.subfolders.size(); ++i) {
        Subtree& subtree =
            subtrees.emplace_back(Subtree{prefix + folder.subfolders[i], folder.key, nullptr});
        descend(subtree.key, i);
        if (!folder.ahead.empty()) subtree.ahead = std::move(folder.ahead[i]);
    }
    // The requests went with the sub-trees: none is dropped with the walk.
    folder.ahead.clear();
}

// A sub-tree's top: taken from its request where one was fetched ahead, else fetched here.
Fetched fetch_subtree(Walk& w, Subtree& subtree) {
    if (subtree.ahead) {
        if (std::optional<Fetched> fetched = taken(w, std::move(subtree.ahead))) {
            return std::move(*fetched);
        }
    }
    Fetched fetched = fetch_root(w);
    fetched.key = subtree.key;
    return fetched;
}

// A tree walked by several threads: the sub-trees near the top that they share out, taken in
// order, and the first failure of any thread.
struct SharedTree {
    SharedTree(Date limit, bool pending, FoundTaskVisitor visit) : tree(limit, pending, visit) {}

    Tree tree;
    std::vector<Subtree> subtrees;
    std::atomic<size_t> next_subtree = 0;
    std::mutex failure_lock;
    std::exception_ptr failure;
};

// Lists the top of `subtree` alone, its sub-folders going to the sub-trees to share.
void list_alone(SharedTree& shared, Subtree& subtree, void* context) {
    Walk w(shared.tree, subtree.path, context);
    Fetched root = fetch_subtree(w, subtree);
    if (!root.folder) return;
    list_folder(std::move(root), w);
    take_subfolders(w, shared.subtrees);
}

// One thread's part: whole sub-trees, one after another, until none is left.
void walk_subtrees(SharedTree& shared, void* context) noexcept {
    try {
        size_t i;
        while ((i = shared.next_subtree++) < shared.subtrees.size() && !shared.tree.stop) {
            Walk w(shared.tree, shared.subtrees[i].path, context);
            Fetched root = fetch_subtree(w, shared.subtrees[i]);
            if (!root.folder) continue;
            list_folder(std::move(root), w);
            walk_stack(w);
        }
    } catch (...) {
        std::lock_guard lock(shared.failure_lock);
        if (!shared.failure) shared.failure = std::current_exception();
        end_walks(shared.tree);
    }
}

}  // namespace
}  // namespace kelbrin::walk

namespace kelbrin {

bool for_each_task_shared(const std::string& folder, std::string_view filter, Date today,
                          FoundTaskVisitor visit, std::span<void* const> contexts,
                          WalkFailure* failure) {
    using namespace walk;
    auto limit = due_limit(filter, today);
    if (!limit) return false;
    // With too few descriptors for every walk, one walk does it all, as it gets by with any
    // number.
    if (contexts.size() < 2 || !walk_handles_available(contexts.size() * 2 * HELD_FOLDERS)) {
        return contexts.empty() ||
               for_each_task(folder, filter, today, visit, contexts.front(), failure);
    }
    SharedTree shared(*limit, filter == PENDING_FILTER, visit);
    Tree& tree = shared.tree;
    WalkOutcome opened = open_walk_top(folder, tree.top);
    note(tree, opened, folder);
    if (!opened.ok()) {
        report(tree, failure);
        return true;
    }
    tree.top_size = folder.size();
    // The folders nearest the top are listed here, until there are enough sub-trees to share
    // and to even out the threads' parts.
    const size_t enough = 8 * contexts.size();
    // Where the top proves to be on a share, one walk with the threads fetching ahead for it is
    // the window's own scan: listings, not the processor, bound it there, and walks that shared
    // the tree would wait on listings that the threads fetch in one walk's order.
    Walk top(tree, folder, contexts.front());
    Fetched listing = fetch_root(top);
    if (listing.folder) list_folder(std::move(listing), top);
    if (tree.ahead.active()) {
        walk_stack(top);
        report(tree, failure);
        return true;
    }
    take_subfolders(top, shared.subtrees);
    size_t listed = 0;
    while (!tree.stop && listed < shared.subtrees.size() &&
           shared.subtrees.size() - listed < enough) {
        Subtree next = std::move(shared.subtrees[listed++]);
        list_alone(shared, next, contexts.front());
    }
    // The walks take the sub-trees in the walk's order, which the threads fetch ahead in: a
    // walk never waits on a sub-tree that the threads put last.
    std::sort(shared.subtrees.begin() + static_cast<ptrdiff_t>(listed), shared.subtrees.end(),
              [](const Subtree& a, const Subtree& b) { return a.key < b.key; });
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
    report(tree, failure);
    return true;
}

}  // namespace kelbrin
