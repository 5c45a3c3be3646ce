// The program's name, version and guide, and the constants that every subsystem shares: the
// number of folder slots, the boxes' widths in characters and the frames' colours.
#pragma once
#include <string>

namespace kelbrin {

// The name of the window title, the logs and the stored settings; the version comes from the build.
inline constexpr const char* toolname = "Kelbrin";
inline constexpr const char* version = KELBRIN_VERSION;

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

// The guide's address (a file URL of the guide among the resources).
std::string guide_address();

}  // namespace kelbrin
