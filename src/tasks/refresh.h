// The refresh: rebuilds the folder, destination and task boxes from the slots and a new scan.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kelbrin {

// The full paths behind the task box's entries, in the same order.
extern std::vector<std::string> paths;

void update_optionmenu();
void on_select();
void on_select_change();

// The selected task's full path, or nullopt when the task box has no position.
std::optional<std::string> selected_task();

}  // namespace kelbrin
