// The agenda's order: the tasks that kelbrin-tasks gathers, sorted by due date, then by path.
#pragma once
#include <span>
#include <vector>

#include "cli/agenda.h"

namespace kelbrin::cli {

// The tasks of several lists in order: by due date (undated files last), then by full path, and
// of equal tasks, an earlier list's first. Lists are sorted at once, one a processor.
std::vector<const Task*> sorted_tasks(std::span<const std::span<const Task>> lists);

}  // namespace kelbrin::cli
