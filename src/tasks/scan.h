// The scan of the current folder: the walk, the due filter and the cap.
// How the walk goes (its threads, folder handles and listings): tasks/tree_walk.h.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/walk.h"
#include "tasks/due.h"

namespace kelbrin {

inline constexpr const char* DONEDIR = "済";
inline constexpr const char* PENDDIR = "保留";
inline constexpr size_t COUNTER = 256;

// Whether the walk goes into a listed entry: real folders only, never a link to one, and never a
// done folder below the walk's top.
inline bool walks_into(EntryKind kind, std::string_view name) {
    return kind == EntryKind::folder && name != DONEDIR;
}

// The first folder of a walk that the file system failed to open or list (an I/O error, a share
// that went away), and the system's text for the error. A folder that cannot be listed for
// another reason (not there, not ours to read) is passed over and is no failure.
struct WalkFailure {
    std::string folder;
    std::string error;
};

// The full paths of the files below `folder` that the filter lets through on `today`, at most
// COUNTER, in walk order: a folder's files, then its sub-folders one by one, never entering a
// folder named DONEDIR below `folder`. Links to folders are neither walked nor listed; folders
// that cannot be listed give nothing. Keeps no list of the tree: memory grows with the depth,
// open folders and stack do not. Where listings prove slow (a share), threads fetch a bounded
// number of them ahead, which the walk still takes in its order. A failure of the file system
// ends the branch it met; the first goes to `failure` where one is given.
std::vector<std::string> scan_folder(const std::string& folder, std::string_view filter, Date today,
                                     WalkFailure* failure = nullptr);

// Called with each full path that the filter lets through, in walk order; returns false to end
// the walk.
using TaskVisitor = std::function<bool(const std::string& path)>;

// The walk of scan_folder without its cap: every task below `folder` that the filter lets
// through goes to `visit`, none is kept. Returns false for an unknown filter.
bool for_each_task(const std::string& folder, std::string_view filter, Date today,
                   const TaskVisitor& visit, WalkFailure* failure = nullptr);

// A task as the walk finds it: the full path (valid during the call only) and the due date
// (NO_DUE_DATE for none) that the walk's filter has read already.
struct FoundTask {
    const std::string& path;
    Date due;
};

// Called with each task and the context given to for_each_task; returns false to end the walk.
// A plain function: a long walk calls it once per file.
using FoundTaskVisitor = bool (*)(void* context, const FoundTask& task);

// for_each_task for callers that need the due date as well.
bool for_each_task(const std::string& folder, std::string_view filter, Date today,
                   FoundTaskVisitor visit, void* context, WalkFailure* failure = nullptr);

// for_each_task by as many walks at once as there are contexts, for a caller that gathers a large
// tree: the sub-trees near the top are shared out among threads, each walk calling `visit` with
// a context of its own, so `visit` must not touch what another context holds. Tasks come in no
// set order; a visit that returns false ends every walk. Falls back to one walk where the
// process may open too few descriptors.
bool for_each_task_shared(const std::string& folder, std::string_view filter, Date today,
                          FoundTaskVisitor visit, std::span<void* const> contexts,
                          WalkFailure* failure = nullptr);

// Today's local date.
Date local_today();

}  // namespace kelbrin
