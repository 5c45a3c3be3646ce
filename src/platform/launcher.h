// The desktop launcher: opens a file with its associated program, shows a folder in the file
// manager, or opens an address in the browser; xdg-open on Linux, the shell on Windows.
#pragma once
#include <string>

namespace kelbrin {

// Linux: starts xdg-open with `target` as the one argument of an argument vector (never read by
// a shell), detached, its standard streams on /dev/null, not waited for and leaving no zombie.
// Windows: ShellExecuteExW (verb "explore" for a folder, "open" otherwise; "/" made "\" in a
// path, a web or file: address passed as it is), with no command interpreter. Throws FileError
// when it cannot be started (Windows: when the shell refuses, for instance no associated program).
void open_with_desktop(const std::string& target);

}  // namespace kelbrin
