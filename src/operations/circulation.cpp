/*
 * Prepares a new shortcut's paths; the window's circulation skips the working directory for
 * folders.
 */
#include "operations/circulation.h"

namespace kelbrin {

ShortcutFields shortcut_fields(const std::string& task, PathStyle style) {
    return {to_native_separators(task, style), folder_part(task, style)};
}

}  // namespace kelbrin
