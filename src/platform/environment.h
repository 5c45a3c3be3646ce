// The process environment, read in one place.
#pragma once
#include <optional>
#include <string>

namespace kelbrin {

// The variable's value; nullopt when it is unset or empty.
std::optional<std::string> environment_value(const char* name);

}  // namespace kelbrin
