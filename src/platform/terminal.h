// Whether the standard output goes to a terminal (where colour may be used). For kelbrin-tasks,
// which is built for Linux only.
#pragma once

namespace kelbrin {

bool output_is_terminal();

}  // namespace kelbrin
