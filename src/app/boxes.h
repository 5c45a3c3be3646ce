// The controls of the main window by their program-wide names, and the drop-down box helpers.
#pragma once
#include <string>
#include <vector>

namespace kelbrin {

// Tk path names of the controls.
inline constexpr const char* root = ".";
inline constexpr const char* dpf = ".f.dir.dpf";  // folder box
inline constexpr const char* dp6 = ".f.op.dp6";   // task box
inline constexpr const char* dp4 = ".f.op.dp4";   // filter box
inline constexpr const char* dp7 = ".f.op.dp7";   // operation box
inline constexpr const char* exec_button = ".f.op.exec";
inline constexpr const char* op_frame = ".f.op";      // the drop target
inline constexpr const char* dp1 = ".f.set.dp1";      // year box
inline constexpr const char* dp2 = ".f.set.dp2";      // month box
inline constexpr const char* dp3 = ".f.set.dp3";      // day box
inline constexpr const char* entry = ".f.set.entry";  // label entry
inline constexpr const char* dpf2 = ".f.set.dpf2";    // destination box
inline constexpr const char* browse_button = ".f.set.browse";
inline constexpr const char* add_button = ".f.set.add";
inline constexpr const char* del_button = ".f.set.del";
inline constexpr const char* help_link = ".f.set.help";

// The box's position: the entry last picked while it equals the shown text, else the first
// entry equal to the shown text, else -1.
int box_current(const char* box);

// The shown text, and setting it (the list stays).
std::string box_get(const char* box);
void box_set(const char* box, const std::string& text);

// Shows entry `index` of the list and remembers it as the position, also when an earlier entry
// reads the same.
void box_set_current(const char* box, int index);

// The list, and replacing it (the shown text stays).
std::vector<std::string> box_values(const char* box);
void box_set_values(const char* box, const std::vector<std::string>& values);

// The label entry's text.
std::string entry_text();

}  // namespace kelbrin
