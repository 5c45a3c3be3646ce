// The walk of a folder tree, for the window's scan and for kelbrin-tasks. Start reading here:
// scan.cpp walks a tree depth first, shared_walk.cpp shares a large tree out among several
// walks, listings_ahead.cpp lists a share's folders ahead of the walk, platform/walk.h asks the
// system.
//
// Threads. A walk runs on its caller's thread: the window scans on a thread of its own while the
// Tk thread keeps the window drawn; kelbrin-tasks walks each folder on a thread that it leaves
// behind when the folder does not answer in time. for_each_task_shared adds a thread for each
// walk past the first (kelbrin-tasks has one walk a processor, 4 at most): the caller lists the
// folders nearest the top, then each walk takes whole sub-trees in the walk's order. A tree's
// ListingsAhead adds 16 to 256 threads once one of the walk's own listings on a share takes over
// 200 µs: they wait on round trips, not on processors, so their number follows the time a listing
// takes (one per 20 µs of it), and a local disk never starts them. They end with the tree. When
// the top's listing starts them, one walk does the whole tree, as listings bound it there.
//
// Folder handles. A frame of a walk's stack (Folder) is a folder with sub-folders left. At most
// HELD_FOLDERS frames hold a handle, so that depth costs no descriptors: the one nearest the top,
// which the walk comes back to last, lets its handle go first. A frame without one is opened
// again by name from its nearest held ancestor or the walk's top, never through a link
// (reopen_last). Handles are shared: a request ahead holds its parent's (AheadListing::parent)
// until it has opened its own folder, and a folder fetched ahead keeps its handle for its
// sub-folders' requests until the walk takes it into a frame. A frame that lets its handle go
// drops its requests not yet begun. Walks that share a tree open their sub-trees' tops by name
// from the tree's top, which the tree holds for all of them.
//
// Listings. A walk lists each folder that it fetches itself into its one Listing, whose room is
// kept, and is done with it before the next; a listing fetched ahead is its request's, which
// Fetched holds until list_folder is done with it. A request ahead (AheadListing) goes
//     queued -> running (a thread opens and lists it) -> done -> taken (the walk's from then on)
//     queued -> dropped (its frame let the parent go, or the walks ended) -> taken
//     queued -> taken (the walk came to it first)
// and the walk, which waits while it is running, gets a listing only from done; else it fetches
// the folder itself. Threads fetch the earliest in the walk's order first (WalkKey), so that the
// walk seldom waits.
//
// Descriptors (POSIX only: on Windows a WalkFolder is a path and holds nothing open). A walk
// holds its HELD_FOLDERS (16) and the one or two it is opening. The threads ahead start only where
// the process may open 64 for the rest of it and 16 + 256 + 256 for the walk: its 16; the 256
// folders that threads may hold open ahead, being listed or listed and not yet taken
// (MOST_OPEN_AHEAD); and one for each of up to 256 threads (MOST_THREADS), as a request under way
// keeps its parent open after the walk has let that go. Walks that share a tree ask for 2 × 16
// each, twice what one holds, so that they seldom meet the limit; with less, one walk does it all.
// A walk that meets the limit all the same lets its other handles go and opens again; a request
// ahead that meets it is left to the walk, which fetches that folder itself.
//
// Below: one walk of a tree and what the walks of one tree share, which scan.cpp and
// shared_walk.cpp both go through.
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
