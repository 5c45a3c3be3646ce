// Files dropped onto a window: from the Windows shell, and on Linux through tkdnd (XDND).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kelbrin {

// Makes the Tk widget a drop target for files: each drop calls the Tcl command with the dropped
// names as one Tcl list, in the form tkdnd gives them for %D. Throws tk::TclError when the
// widget has no window, or on Linux when tkdnd cannot be loaded.
void accept_file_drops(const std::string& widget, const std::string& command);

// The name a dropped name stands for where the drop garbled it: on Linux tkdnd decodes a file
// URI's %XX escapes one character per byte, so a UTF-8 name arrives as its bytes read as
// Latin-1; those bytes, where they form UTF-8 beyond ASCII. nullopt otherwise, and always on
// Windows, whose drops hand real UTF-16 names.
std::optional<std::string> repaired_drop_name(std::string_view name);

}  // namespace kelbrin
