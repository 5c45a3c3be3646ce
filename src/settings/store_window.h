// Saving the settings from the window: the record's own fields read from its boxes.
#pragma once

namespace kelbrin {

// store_settings with the folder box's slot, the destination folder and the label entry's text
// (while it shows the loaded label unchanged, that label as stored).
bool save_settings();

// save_settings after Add or Delete edited the slots: they are written, and should that fail,
// they stay this window's own changes, which later saves write.
bool save_edited_slots();

}  // namespace kelbrin
