// What the task box shows for a task: its path below the current folder.
#pragma once
#include <string>

#include "platform/paths.h"

namespace kelbrin {

// The task box entry of a full path: the part below the current folder (all of it below a
// root such as D:\ or /); the whole path when it does not lie in the folder.
std::string relative_entry(const std::string& full_path, const std::string& folder,
                           PathStyle style = NATIVE_PATH_STYLE);

}  // namespace kelbrin
