// Copy and move: the step that puts the task file at the chosen path.
#pragma once
#include <string>

namespace kelbrin {

enum class Placement { copy, move };

// Copies or moves the file at `path` to `chosen`, never over a file that is there by now, then
// writes the diagnostic line and the journal entry; a move refreshes. A failure writes
// "e, <error text>" and leaves the task file, and whatever was at `chosen`, as they were.
void place_task(Placement how, const std::string& path, const std::string& chosen);

}  // namespace kelbrin
