// The scan of the current folder: the walk, the due filter and the cap.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/due.h"

namespace kelbrin {

inline constexpr const char* DONEDIR = "済";
inline constexpr const char* PENDDIR = "保留";
inline constexpr size_t COUNTER = 256;

// The full paths of the files below `folder` that the filter lets through on `today`, at most
// COUNTER, in walk order: a folder's files, then its sub-folders one by one, never entering a
// folder named DONEDIR below `folder`. Links to folders are neither walked nor listed; folders
// that cannot be listed give nothing. Keeps no list of the tree: memory grows with the depth,
// open folders and stack do not.
std::vector<std::string> scan_folder(const std::string& folder, std::string_view filter,
                                     Date today);

// Called with each full path that the filter lets through, in walk order; returns false to end
// the walk.
using TaskVisitor = std::function<bool(const std::string& path)>;

// The walk of scan_folder without its cap: every task below `folder` that the filter lets
// through goes to `visit`, none is kept. Returns false for an unknown filter.
bool for_each_task(const std::string& folder, std::string_view filter, Date today,
                   const TaskVisitor& visit);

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
                   FoundTaskVisitor visit, void* context);

// for_each_task by as many walks at once as there are contexts, for a caller that gathers a large
// tree: the sub-trees near the top are shared out among threads, each walk calling `visit` with
// a context of its own, so `visit` must not touch what another context holds. Tasks come in no
// set order; a visit that returns false ends every walk. Falls back to one walk where the
// process may open too few descriptors.
bool for_each_task_shared(const std::string& folder, std::string_view filter, Date today,
                          FoundTaskVisitor visit, std::span<void* const> contexts);

// Today's local date.
Date local_today();

}  // namespace kelbrin
