// Start-up, the main window with all its controls, the HELP link and the close request.
#pragma once
#include <string>
#include <vector>

namespace kelbrin {

// The fourteen entries of the operation menu, in order.
const std::vector<std::string>& operation_menu();

// Parses the command line: 0 to go on, else the exit status (help 0, usage error 2), with the
// help or error text written to the given streams' texts.
struct CommandLine {
    bool watch = false;
    int exit_status = -1;  // -1: go on
    std::string out;       // for standard output
    std::string err;       // for standard error
};
CommandLine parse_command_line(const std::vector<std::string>& args);

// Steps of start-up up to the first refresh (everything but the event loop).
void make_main_window();

// make_main_window, then the event loop; returns when the loop ends.
void build_main_window();

// The close request: save the settings, destroy the window, end the process with status 0.
void on_close();

// The HELP link: the guide in the desktop's browser; a failure leaves no trace.
void open_guide();

// The whole program.
int run(int argc, char** argv);

}  // namespace kelbrin
