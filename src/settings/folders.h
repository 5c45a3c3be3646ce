// Editing the registered folders (Browse, Add, Delete) and the destination folder they affect.
#pragma once
#include <optional>
#include <string>

namespace kelbrin {

// The folder that the destination box stands for, as the user sees it: after Browse, entry 0 is
// the chosen folder and entry k slot k - 1; otherwise entry k is slot k. nullopt with no position.
std::optional<std::string> destination_folder();

}  // namespace kelbrin
