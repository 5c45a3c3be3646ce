// Postponing a task: a new due date in its name, the rest of the name kept.
#pragma once
#include <ctime>
#include <string>
#include <string_view>

#include "operations/open_done_pending.h"
#include "tasks/due.h"

namespace kelbrin {

// The name with `due` as its YYMMDD date prefix: in place of the first six characters when they
// are a due date, else put in front with "_". A circulated shortcut's later dates stay.
std::string postponed_name(std::string_view name, Date due);

// Renames the task to its postponed name beside it, never replacing a file, and writes the
// diagnostic line and the journal entry "延期" with both paths (stamped `now`). A name that
// already carries that date stays in place, with nothing written.
MoveOutcome postpone_task(const std::string& task, Date due, const std::tm& now);

}  // namespace kelbrin
