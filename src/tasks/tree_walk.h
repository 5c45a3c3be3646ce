// One walk of a tree, and what the walks of one tree share: the scan's own walk (scan.cpp) and
// the walks that share a large tree out among threads (shared_walk.cpp) go through these.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/walk.h"
#include "tasks/due.h"
#include "tasks/listings_ahead.h"
#include "tasks/scan.h"

namespace kelbrin::walk {

// How many folders keep a handle for the sub-folders they still have to give; a folder beyond
// them is opened again, one name at a time, when the walk comes back to it. Bounds the
// descriptors of the walk whatever the depth.
inline constexpr size_t HELD_FOLDERS = 16;

// A listed folder whose sub-folders are still being walked. Its path is the walk's path cut to
// path_size; it holds an open handle or none. Where listings are fetched ahead, `ahead` holds
// the requests for its sub-folders, by index (none where not asked for, or dropped).
struct Folder {
    size_t path_size;
    std::vector<std::string> subfolders;
    size_t next = 0;
    std::shared_ptr<WalkFolder> handle;
    AheadListings ahead;
    WalkKey key;  // its place in the walk's order, once listings are fetched ahead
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
    std::mutex failure_lock;
    std::optional<WalkFailure> failure;
    ListingsAhead ahead{walks_into};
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
    bool asked_ahead = false;
    // One listing for every folder of the walk, its room kept.
    Listing listing;
};

// A folder opened and listed, by the walk itself or ahead of it.
struct Fetched {
    std::shared_ptr<WalkFolder> folder;  // open; none where it could not be opened
    const Listing* listing = nullptr;
    bool kinds_asked = false;               // no kind left to ask: fetched ahead
    AheadListings subfolders;               // the requests for its sub-folders, when ahead
    std::shared_ptr<AheadListing> fetched;  // what holds the listing, when ahead
    WalkKey key;                            // its place in the walk's order, when ahead
};

// Ends every walk of the tree: no listing is asked for from now on.
void end_walks(Tree& tree);

// Keeps the first failure of the file system that any walk of the tree meets at `folder`.
void note(Tree& tree, const WalkOutcome& outcome, std::string_view folder,
          std::string_view name = {});

// Hands the tree's failure to the caller that asked for it.
void report(Tree& tree, WalkFailure* failure);

// The walk's top (its own, or a sub-tree's of walks that share the tree), opened and listed.
Fetched fetch_root(Walk& w);

// The folder at w.path as a thread fetched it ahead, once taken; no folder where it could not
// be opened, nothing at all where the walk is to fetch it itself.
std::optional<Fetched> taken(Walk& w, std::shared_ptr<AheadListing>&& request);

// Goes through the listing of the folder whose path is w.path: its files go to the visitor,
// and a folder with sub-folders goes on the stack, keeping the handle.
void list_folder(Fetched&& fetched, Walk& w);

// Depth first from the folders on the stack: each sub-folder is opened from its parent's
// handle, and a parent leaves the stack as soon as it has given its last sub-folder.
void walk_stack(Walk& w);

}  // namespace kelbrin::walk
