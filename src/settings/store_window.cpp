#include "settings/store_window.h"

#include "app/boxes.h"
#include "settings/folders.h"
#include "settings/record.h"
#include "settings/store.h"
#include "tk/tcl.h"

namespace kelbrin {
namespace {

// The label entry's text; while it still shows the loaded label, that label's own bytes: one
// that is not valid UTF-8 shows with its stray bytes read as Latin-1 and would be stored so,
// and a long one shows only its beginning.
std::string label_to_store() {
    std::string shown = entry_text();
    return shown == tk::call({"string", "cat", loaded_label()}) ? label_of_record(settings) : shown;
}

}  // namespace

bool save_settings() {
    return store_settings(slot_text(box_current(dpf)), destination_folder().value_or(""),
                          label_to_store());
}

bool save_edited_slots() {
    note_edited_slots();
    return save_settings();
}

}  // namespace kelbrin
