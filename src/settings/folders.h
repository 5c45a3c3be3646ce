// Editing the registered folders (Browse, Add, Delete) and the destination folder they affect.
#pragma once
#include <optional>
#include <string>

namespace kelbrin {

// The folder that the destination box stands for, as the user sees it: while the Browse list is
// shown, entry 0 is the chosen folder and entry k slot k - 1; otherwise entry k is slot k.
// nullopt when the box has no position.
std::optional<std::string> destination_folder();

// The refresh replaces the Browse list: from then on entry k is slot k again.
void end_browse_list();

// "Browse": the folder dialog; the chosen folder heads the destination box's list, unregistered.
void select_directory();

// "追加": registers the destination box's shown text (leading white space removed).
void on_click_add();

// "削除": removes the folder that the destination box stands for.
void on_click_del();

}  // namespace kelbrin
