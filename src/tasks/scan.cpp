#include "tasks/scan.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/paths.h"
#include "platform/walk.h"
#include "tasks/listings_ahead.h"
#include "tasks/tree_walk.h"

namespace kelbrin::walk {

void end_walks(Tree& tree) {
    tree.stop = true;
    tree.ahead.stop();
}

void note(Tree& tree, const WalkOutcome& outcome, std::string_view folder, std::string_view name) {
    if (outcome.status != WalkStatus::failed) return;
    std::lock_guard lock(tree.failure_lock);
    if (tree.failure) return;
    std::string path(folder);
    if (!name.empty()) path = join_path(path, name);
    tree.failure = WalkFailure{std::move(path), walk_error_text(outcome.error)};
}

void report(Tree& tree, WalkFailure* failure) {
    if (failure && tree.failure) *failure = std::move(*tree.failure);
}

namespace {

// Lets the folder's handle go, and with it the requests ahead not yet begun, which would open
// from it: the descriptors stay bounded whatever the depth. The walk fetches those itself.
void release(Walk& w, Folder& folder) {
    folder.handle.reset();
    --w.held;
    if (!folder.ahead.empty()) w.tree.ahead.drop(std::span(folder.ahead).subspan(folder.next));
}

// Gives the folder at `index` its handle; beyond HELD_FOLDERS the highest folder that holds
// one lets it go.
void hold(Walk& w, size_t index, std::shared_ptr<WalkFolder> handle) {
    w.stack[index].handle = std::move(handle);
    ++w.held;
    w.first_held = std::min(w.first_held, index);
    if (w.held <= HELD_FOLDERS) return;
    while (!w.stack[w.first_held].handle) ++w.first_held;
    release(w, w.stack[w.first_held]);
    while (w.first_held < w.stack.size() && !w.stack[w.first_held].handle) {
        ++w.first_held;
    }
}

void pop(Walk& w) {
    if (w.stack.back().handle) release(w, w.stack.back());
    w.stack.pop_back();
    w.first_held = std::min(w.first_held, w.stack.size());
}

// Opens a sub-folder of `parent`. When the process is out of descriptors, the other folders
// that hold one let theirs go, to be opened again when the walk comes back.
// A failure of the file system is noted under the parent's path, `parent_path`.
WalkFolder open_subfolder(Walk& w, const WalkFolder& parent, std::string_view parent_path,
                          const char* name) {
    WalkFolder folder;
    WalkOutcome outcome = open_walk_subfolder(parent, name, folder);
    if (outcome.status == WalkStatus::out_of_handles) {
        for (Folder& other : w.stack) {
            if (other.handle && other.handle.get() != &parent) release(w, other);
        }
        outcome = open_walk_subfolder(parent, name, folder);
    }
    note(w.tree, outcome, parent_path, name);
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

// Opens the folder `path` below the tree's open top, whose path is path's first top_size bytes,
// one name at a time and never through a link, as the walk itself goes down.
WalkFolder open_below(Tree& tree, std::string_view path) {
    WalkFolder folder;
    duplicate_walk_folder(tree.top, folder);
    for (size_t offset = tree.top_size; folder.is_open() && offset < path.size();) {
        const size_t parent_size = offset;
        std::string name = next_name(path, offset, path.size());
        WalkFolder next;
        note(tree, open_walk_subfolder(folder, name.c_str(), next), path.substr(0, parent_size),
             name);
        folder = std::move(next);
    }
    return folder;
}

// Opens the walk's own top folder again: by name from the tree's top where walks share it.
WalkFolder open_root(Walk& w) {
    std::string root = w.path.substr(0, w.root_size);
    if (w.tree.top.is_open()) return open_below(w.tree, root);
    WalkFolder folder;
    note(w.tree, open_walk_top(root, folder), root);
    return folder;
}

// The nearest ancestor of the stack's last folder that holds a handle, if any.
std::optional<size_t> nearest_held(Walk& w) {
    const size_t last = w.stack.size() - 1;
    while (w.first_held < last && !w.stack[w.first_held].handle) ++w.first_held;
    for (size_t frame = last; frame-- > w.first_held;) {
        if (w.stack[frame].handle) return frame;
    }
    return std::nullopt;
}

// Opens the last folder of the stack again from its nearest ancestor that holds a handle, else
// from the walk's top, one name at a time and never through a link, so that neither PATH_MAX
// nor a link put in place meanwhile leads the walk elsewhere. On the way, a few folders evenly
// spaced keep their handle, and so do the last two, which the walk comes back to next: each
// later reopening starts from one of them, a fraction as far up, so that coming back up a deep
// tree opens a few folders per level (1.8 at 640 levels), not as many as the depth.
void reopen_last(Walk& w) {
    constexpr size_t NEAR = 2;
    constexpr size_t MARKS = 6;
    const size_t last = w.stack.size() - 1;
    const size_t end = w.stack[last].path_size;
    const std::optional<size_t> held = nearest_held(w);
    size_t frame = 0;
    size_t offset = w.root_size;
    // The folder reached so far: `from` while it is a held ancestor's, else `owned`.
    WalkFolder owned;
    const WalkFolder* from = &owned;
    if (held) {
        frame = *held + 1;
        offset = w.stack[*held].path_size;
        from = w.stack[*held].handle.get();
    } else {
        owned = open_root(w);
    }
    const size_t first = frame;
    const size_t stride = (last - first) / (MARKS + 1) + 1;
    while (from->is_open()) {
        while (frame < last && w.stack[frame].path_size < offset) ++frame;
        if (from == &owned && w.stack[frame].path_size == offset && !w.stack[frame].handle &&
            (((frame - first) % stride == 0 && frame != first) || last - frame < NEAR)) {
            hold(w, frame, std::make_shared<WalkFolder>(std::move(owned)));
            from = w.stack[frame].handle.get();
        }
        if (offset == end) break;
        const size_t parent_size = offset;
        std::string name = next_name(w.path, offset, end);
        WalkFolder next =
            open_subfolder(w, *from, std::string_view(w.path).substr(0, parent_size), name.c_str());
        owned = std::move(next);
        from = &owned;
    }
}

// Opens and lists the sub-folder `name` of the open `parent`, whose path is w.path, into the
// walk's own listing; its time tells the tree whether listings are slow.
Fetched fetch_here(Walk& w, const WalkFolder& parent, const std::string& name) {
    auto began = std::chrono::steady_clock::now();
    Fetched here;
    WalkFolder folder = open_subfolder(w, parent, w.path, name.c_str());
    if (!folder.is_open()) return here;
    note(w.tree, list_walk_folder(folder, w.listing, false), w.path, name);
    if (w.tree.ahead.active()) {
        note(w.tree, w.tree.ahead.resolve_kinds(folder, w.listing), w.path, name);
        here.kinds_asked = true;
    }
    w.tree.ahead.timed(folder, w.listing.size(), std::chrono::steady_clock::now() - began);
    here.folder = std::make_shared<WalkFolder>(std::move(folder));
    here.listing = &w.listing;
    return here;
}

}  // namespace

Fetched fetch_root(Walk& w) {
    auto began = std::chrono::steady_clock::now();
    Fetched root;
    WalkFolder folder = open_root(w);
    if (!folder.is_open()) return root;
    note(w.tree, list_walk_folder(folder, w.listing, false), w.path);
    w.tree.ahead.timed(folder, w.listing.size(), std::chrono::steady_clock::now() - began);
    root.folder = std::make_shared<WalkFolder>(std::move(folder));
    root.listing = &w.listing;
    return root;
}

namespace {

// Asks the threads for the listings of the folder's sub-folders not yet given, where they
// fetch ahead and none was asked for.
void ask_ahead(Walk& w, Folder& folder) {
    if (!w.tree.ahead.active() || !folder.handle || !folder.ahead.empty()) return;
    folder.ahead.resize(folder.subfolders.size());
    auto asked = w.tree.ahead.queue(
        folder.handle, std::span(folder.subfolders).subspan(folder.next), folder.key, folder.next);
    std::move(asked.begin(), asked.end(),
              folder.ahead.begin() + static_cast<ptrdiff_t>(folder.next));
}

}  // namespace

std::optional<Fetched> taken(Walk& w, std::shared_ptr<AheadListing>&& request) {
    if (!w.tree.ahead.take(*request) || request->outcome.status == WalkStatus::out_of_handles) {
        return std::nullopt;
    }
    note(w.tree, request->outcome, w.path);
    Fetched fetched;
    if (request->outcome.status != WalkStatus::ok && request->listing.size() == 0) return fetched;
    fetched.folder = std::move(request->folder);
    if (!fetched.folder) fetched.folder = std::make_shared<WalkFolder>();  // nothing to open from
    fetched.listing = &request->listing;
    fetched.kinds_asked = true;
    fetched.subfolders = std::move(request->subfolders);
    fetched.key = std::move(request->key);
    fetched.fetched = std::move(request);
    return fetched;
}

namespace {

// The sub-folder at `index` of the last folder on the stack: taken from the requests ahead
// where threads fetch them, else fetched here.
Fetched fetch_subfolder(Walk& w, Folder& parent, size_t index) {
    ListingsAhead& ahead = w.tree.ahead;
    auto here = [&] {
        Fetched fetched = fetch_here(w, *parent.handle, parent.subfolders[index]);
        if (ahead.active()) {
            fetched.key = parent.key;
            descend(fetched.key, index);
        }
        return fetched;
    };
    if (parent.ahead.empty() || !parent.ahead[index]) return here();
    const size_t parent_size = w.path.size();
    if (!ends_in_separator(w.path)) w.path += NATIVE_SEPARATOR;
    w.path += parent.subfolders[index];
    std::optional<Fetched> fetched = taken(w, std::move(parent.ahead[index]));
    w.path.resize(parent_size);
    if (fetched) return std::move(*fetched);
    if (!parent.handle) reopen_last(w);
    if (!parent.handle) return {};
    return here();
}

// Whether the folder's next sub-folder needs the folder's handle: not when a thread fetched it
// ahead, or is fetching it. Coming back up a deep tree, whose side folders were fetched on the
// way down, then opens none of the folders above the held ones again.
bool needs_handle(const Walk& w, const Folder& folder) {
    return folder.ahead.empty() || !folder.ahead[folder.next] ||
           !w.tree.ahead.begun(*folder.ahead[folder.next]);
}

}  // namespace

void list_folder(Fetched&& fetched, Walk& w) {
    const Listing& listing = *fetched.listing;
    bool in_pending = file_name_view(w.path) == PENDDIR;
    // Each file's path is the folder's with its name appended, then cut back: no allocation.
    const size_t folder_size = w.path.size();
    if (!w.path.empty() && !ends_in_separator(w.path)) w.path += NATIVE_SEPARATOR;
    const size_t name_start = w.path.size();
    std::vector<std::string> subfolders;
    for (size_t i = 0; i < listing.size(); ++i) {
        std::string_view name = listing.name(i);
        EntryKind kind = listing.kind(i);
        if (kind == EntryKind::unknown && !fetched.kinds_asked) {
            WalkOutcome outcome;
            kind = entry_kind(*fetched.folder, listing.c_name(i), outcome);
            note(w.tree, outcome, std::string_view(w.path).substr(0, folder_size));
        }
        if (walks_into(kind, name)) subfolders.emplace_back(name);
        if (kind != EntryKind::file) continue;
        if (is_temp_name(name)) continue;  // a file being written, or left by a killed writer
        if (w.tree.pending_only && !in_pending) continue;
        Date due = effective_due_date(name);
        if (due > w.tree.limit) continue;
        w.path.resize(name_start);
        w.path += name;
        if (!w.tree.visit(w.context, {w.path, due})) {
            end_walks(w.tree);
            return;
        }
    }
    w.path.resize(folder_size);
    if (subfolders.empty()) return;
    w.stack.push_back({w.path.size(),
                       std::move(subfolders),
                       0,
                       {},
                       std::move(fetched.subfolders),
                       std::move(fetched.key)});
    hold(w, w.stack.size() - 1, std::move(fetched.folder));
    ask_ahead(w, w.stack.back());
}

void walk_stack(Walk& w) {
    while (!w.stopped() && !w.stack.empty()) {
        // Once the threads fetch ahead, every folder on the stack asks for what it has left,
        // the deepest, which the walk comes to first, taken first.
        // Their keys follow the sub-folders being walked on the way down.
        if (!w.asked_ahead && w.tree.ahead.active()) {
            WalkKey key = w.stack.front().key;
            for (Folder& folder : w.stack) {
                folder.key = key;
                ask_ahead(w, folder);
                descend(key, folder.next - 1);
            }
            w.asked_ahead = true;
        }
        if (!w.stack.back().handle && needs_handle(w, w.stack.back())) reopen_last(w);
        if (!w.stack.back().handle && needs_handle(w, w.stack.back())) {
            pop(w);
            continue;
        }
        Folder& parent = w.stack.back();
        w.path.resize(parent.path_size);
        const size_t index = parent.next++;
        Fetched fetched = fetch_subfolder(w, parent, index);
        if (fetched.folder) {
            if (!ends_in_separator(w.path)) w.path += NATIVE_SEPARATOR;
            w.path += parent.subfolders[index];
        }
        if (parent.next == parent.subfolders.size()) pop(w);
        if (fetched.folder) list_folder(std::move(fetched), w);
    }
}

}  // namespace kelbrin::walk

namespace kelbrin {

bool for_each_task(const std::string& folder, std::string_view filter, Date today,
                   FoundTaskVisitor visit, void* context, WalkFailure* failure) {
    using namespace walk;
    auto limit = due_limit(filter, today);
    if (!limit) return false;
    Tree tree(*limit, filter == PENDING_FILTER, visit);
    Walk w(tree, folder, context);
    Fetched top = fetch_root(w);
    if (top.folder) {
        list_folder(std::move(top), w);
        walk_stack(w);
    }
    report(tree, failure);
    return true;
}

}  // namespace kelbrin
