// Whether the standard output goes to a terminal (where colour may be used). For kelbrin-tasks,
// which is built for Linux only.
#pragma once

namespace kelbrin {

bool output_is_terminal();

// Whether the standard error goes to a terminal, where a person reads it.
bool errors_are_terminal();

}  // namespace kelbrin
