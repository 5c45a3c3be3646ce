// Circulation: the selected task handed on under a date-prefixed name chosen in the save
// dialog, as a new shortcut to it or, for a shortcut item, a copy of the shortcut file.
#pragma once
#include <string>

#include "platform/paths.h"

namespace kelbrin {

// The new shortcut's target (every "/" made the separator of the style) and working directory
// (the folder part, separators as they stand) for a task path.
struct ShortcutFields {
    std::string target;
    std::string working_directory;
};
ShortcutFields shortcut_fields(const std::string& task, PathStyle style = NATIVE_PATH_STYLE);

}  // namespace kelbrin
