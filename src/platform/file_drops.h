// Files dropped from the Windows shell onto a window (tkdnd serves this on Linux).
#pragma once
#include <string>

namespace kelbrin {

// Makes the Tk widget a drop target for files: each drop calls the Tcl command with the dropped
// names as one Tcl list, in the form tkdnd gives them for %D. Throws tk::TclError when the
// widget has no window.
void accept_file_drops(const std::string& widget, const std::string& command);

}  // namespace kelbrin
