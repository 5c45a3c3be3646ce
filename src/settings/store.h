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

// Builds the record from the slots and the window's three fields (the current folder, the
// destination folder, the label), and stores it; false (and an "e, " line) on failure.
// Another window of the same user may have registered or removed folders since this one loaded
// or saved: unless this window has changed its slots since then, the slots stay as stored and
// only the three fields are this window's.
bool store_settings(const std::string& current_folder, const std::string& destination_folder,
                    const std::string& label);

// Before Add and Delete edit the slots: the slots as stored now become this window's, unless
// this window holds changes of its own that are not saved yet. True when that changed them.
bool take_stored_slots();

// Add or Delete edited the slots: the next store_settings writes them, and should that fail,
// they stay this window's own changes, which later stores write.
void note_edited_slots();

// The label that the loaded record holds (field 34) as the label entry shows it, "" when
// nothing was loaded. A label longer than any file name can hold shows its first
// LABEL_SHOWN_BYTES bytes (whole characters): the entry's cost grows faster than its text, and
// the whole label is stored back for as long as the entry shows it unchanged.
std::string loaded_label();
inline constexpr size_t LABEL_SHOWN_BYTES = 1024;

// The slot text for a folder box position, or "" when it names no slot.
std::string slot_text(int position);

}  // namespace kelbrin
