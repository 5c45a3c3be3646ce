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

// The same, waiting for the launcher's own outcome (it ends once the program it starts is
// running): its standard error goes where ours does. Throws FileError when it cannot be started
// or reports a failure (Linux: xdg-open's exit status; Windows: the shell's error).
void open_with_desktop_waiting(const std::string& target);

// Opens a shortcut whose target (`target`, from openable_target) can be opened, as
// open_with_desktop and open_with_desktop_waiting do. Linux: the target goes to the launcher.
// Windows: the shortcut itself goes to the shell, which follows it with its arguments, start
// folder and show state.
void open_shortcut_with_desktop(const std::string& shortcut, const std::string& target);
void open_shortcut_with_desktop_waiting(const std::string& shortcut, const std::string& target);

// Starts the program (a full path) without arguments, detached as open_with_desktop starts the
// launcher. Throws FileError when it cannot be started.
void start_detached(const std::string& program);

// The file to hand to the desktop launcher to show `path`, a text kept in code page 932 with CR
// LF line ends. Windows: `path` itself, which its editors read so. Linux, whose editors do not
// detect code page 932: a copy decoded to UTF-8 with LF line ends (a lone CR ends a line too),
// written atomically as `copy_name` in Ostvale/Kelbrin of the cache folder. Throws FileError
// when `path` cannot be read, is not code page 932 (EILSEQ), or the copy cannot be written;
// `path` itself is never written.
std::string text_file_to_show(const std::string& path, const std::string& copy_name);

}  // namespace kelbrin
