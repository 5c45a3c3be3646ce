// The Tcl commands through which the window's controls reach the program's handlers.
#pragma once

namespace kelbrin {

// Registers every ::kelbrin:: command that the controls and bindings call.
void register_commands();

// Makes the "select operation" frame a drop target for files (tkdnd); logs when tkdnd is missing.
void register_drop_target();

}  // namespace kelbrin
