// Whether the standard output goes to a terminal (where colour may be used).
#pragma once

namespace kelbrin {

bool output_is_terminal();

}  // namespace kelbrin
