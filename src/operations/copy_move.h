// Copy and move: the step that puts the task file at the chosen path.
#pragma once
#include <string>

namespace kelbrin {

enum class Placement { copy, move };

// Copies or moves the file at `path` to `chosen`, never over a file that is there by now, then
// writes the diagnostic line and the journal entry; true when it did. A failure writes
// "e, <error text>" and leaves the task file, and whatever was at `chosen`, as they were.
bool place_task(Placement how, const std::string& path, const std::string& chosen);

}  // namespace kelbrin
