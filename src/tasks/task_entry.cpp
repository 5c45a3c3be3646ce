/*
 * Cuts a task's full path down to its display text.
 */
#include "tasks/task_entry.h"

namespace kelbrin {

std::string relative_entry(const std::string& full_path, const std::string& folder,
                           PathStyle style) {
    // With folder /a, /a/b gives b, while /c/d falls back to itself.
    return std::string(part_below(full_path, folder, style).value_or(full_path));
}

}  // namespace kelbrin
