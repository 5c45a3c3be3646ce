// Loading and saving the settings record through the settings store.
#pragma once
#include <optional>
#include <string>

namespace kelbrin {

// Stores the text; false (and an "e, " line) on failure.
bool write_settings_value(const std::string& text);

// The stored text; nullopt when nothing is stored ("w, FileNotFoundError") or the read failed.
std::optional<std::string> read_settings_value();

// Loads the record and the slots; with nothing stored both keep their start values.
void load_settings();

// Builds the record from the slots, the two boxes' positions and the label, and stores it.
bool save_settings();

// The label that the loaded record holds (fields 34 onward), "" when nothing was loaded.
std::string loaded_label();

// The slot text for a folder box position, or "" when it names no slot.
std::string slot_text(int position);

}  // namespace kelbrin
