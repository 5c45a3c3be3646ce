// Start-up, the main window with all its controls, and the close request.
#pragma once
#include <string>
#include <vector>

namespace kelbrin {

inline constexpr int MAX_FPATH = 32;
inline constexpr int DISPLAY_WIDTH = 64;
inline constexpr int DISPLAY_WIDTH_DPF = DISPLAY_WIDTH + 24;
inline constexpr int DISPLAY_WIDTH_DPF2 = DISPLAY_WIDTH;
inline constexpr int DISPLAY_WIDTH_DP6 = DISPLAY_WIDTH + 24;
inline constexpr int DISPLAY_WIDTH_SPC = 56;
inline constexpr int DISPLAY_WIDTH_DP7 = 7;
inline constexpr int DISPLAY_WIDTH_ENT = 32;
inline constexpr int DISPLAY_WIDTH_SPC2 = 12;
inline constexpr const char* COL_1ST = "#2F5D3A";
inline constexpr const char* COL_2ND = "#D8BFD8";
inline constexpr const char* COL_3RD = "#B09EB9";

// The fourteen entries of the operation menu, in order.
const std::vector<std::string>& operation_menu();

// The guide's address (a file URL of the guide among the resources).
std::string guide_address();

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

// The whole program.
int run(int argc, char** argv);

}  // namespace kelbrin
