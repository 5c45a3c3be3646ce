// The date prefix as the window's date boxes and label entry give it.
#pragma once
#include <string>

namespace kelbrin {

// date_prefix_of dp1, dp2, dp3 and the label entry as they stand now.
std::string date_prefix();

}  // namespace kelbrin
