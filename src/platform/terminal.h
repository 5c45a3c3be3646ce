// The command line and the standard streams of kelbrin-tasks: its arguments as UTF-8, whether a
// person reads its output, and writing UTF-8 text there as the terminal or console shows it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kelbrin {

// The arguments after the program's name, in UTF-8. Linux: argv as it is. Windows: the wide
// command line split as the C runtime splits it, since argv holds the ANSI code page's bytes,
// which lose every character that code page lacks.
std::vector<std::string> command_arguments(int argc, char** argv);

// Whether the standard output goes to a terminal (Windows: a console).
bool output_is_terminal();

// Whether the standard error goes to a terminal, where a person reads it (Windows: a console
// that another process, a command prompt, shares).
bool errors_are_terminal();

// Whether the standard output shows colour escapes: Linux: a terminal; Windows: a console, whose
// virtual-terminal processing this turns on (false where the console has none).
bool output_shows_colour();

// Writes UTF-8 text to the standard output, or error, and flushes it; false when it fails.
// Linux: the bytes as they are. Windows: to a pipe or a file the same bytes (no CR added); to a
// console as UTF-16 (WriteConsoleW), so that it shows whatever the console's code page.
bool write_output(std::string_view text);
bool write_errors(std::string_view text);

}  // namespace kelbrin
