// The refresh: rebuilds the folder, destination and task boxes from the slots and a new scan.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace kelbrin {

// The full paths behind the task box's entries, in the same order.
extern std::vector<std::string> paths;

void update_optionmenu();
void on_select();
void on_select_change();

// The task box entry of a full path: the part below the current folder (all of it below a
// root such as D:\ or /); the whole path when it does not lie in the folder.
std::string relative_entry(const std::string& full_path, const std::string& folder,
                           PathStyle style = NATIVE_PATH_STYLE);

// The selected task's full path, or nullopt when the task box has no position.
std::optional<std::string> selected_task();

}  // namespace kelbrin
