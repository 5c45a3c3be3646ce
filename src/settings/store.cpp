/*
 * Keeps this window's slots and record in step with a store that other windows may also write.
 * load_settings fills the shared settings and fpath, and store_settings builds a new record and
 * writes it. The slots_changed flag decides whose slots win: while it is clear the stored ones do,
 * and once note_edited_slots sets it, this window's do until a write succeeds or a new load
 * starts.
 */
#include "settings/store.h"

#include "app/dlog.h"
#include "app/program.h"
#include "platform/settings_store.h"
#include "settings/record.h"

namespace kelbrin {
namespace {

bool loaded = false;
// True while this window's slots differ from the ones it last loaded or saved.
bool slots_changed = false;

// The slots as stored now; nullopt when nothing can be read (nothing stored, a failed read).
std::optional<std::vector<std::string>> stored_slots() {
    StoreRead read = read_store_value();
    if (read.status != StoreStatus::ok) return std::nullopt;
    return slots_of_record(split_settings(read.text));
}

}  // namespace

std::string loaded_label() {
    if (!loaded) return "";
    std::string label = label_of_record(settings);
    if (label.size() <= LABEL_SHOWN_BYTES) return label;
    // Cut before a character's continuation bytes, so that the cut leaves whole characters.
    size_t cut = LABEL_SHOWN_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80) --cut;
    // If a three-byte character fills bytes 1023 to 1025, label[1024] is a continuation byte, so
    // cut steps back to 1023 and the whole character goes.
    label.resize(cut);
    return label;
}

bool write_settings_value(const std::string& text) {
    return logging_failures([&] { write_store_value(text); });
}

std::optional<std::string> read_settings_value() {
    StoreRead read = read_store_value();
    switch (read.status) {
        case StoreStatus::ok:
            return read.text;
        case StoreStatus::missing:
            dlog("w, FileNotFoundError");
            return std::nullopt;
        case StoreStatus::failed:
            break;
    }
    // On a failed read, the text field carries the message to log rather than settings.
    dlog("e, " + read.text);
    return std::nullopt;
}

void load_settings() {
    slots_changed = false;
    auto text = read_settings_value();
    if (!text) return;
    settings = split_settings(*text);
    loaded = true;
    fpath = slots_of_record(settings);
    dlog("-, get_reg, " + written_form(settings));
}

std::string slot_text(int position) {
    if (position < 0 || position >= static_cast<int>(fpath.size())) return "";
    return fpath[static_cast<size_t>(position)];
}

bool take_stored_slots() {
    if (slots_changed) return false;
    auto stored = stored_slots();
    // Both sides have been through reform_slots when loaded, so a mere difference in stored order
    // does not count as a change.
    if (!stored || *stored == fpath) return false;
    fpath = *stored;
    return true;
}

void note_edited_slots() {
    slots_changed = true;
}

bool store_settings(const std::string& current_folder, const std::string& destination_folder,
                    const std::string& label) {
    std::vector<std::string> record = fpath;
    // Reads the store again just before writing, to keep another window's edits; fpath stands in
    // when nothing can be read.
    if (!slots_changed) record = stored_slots().value_or(fpath);
    record.resize(std::max<size_t>(record.size(), MAX_FPATH));
    record.push_back(current_folder);
    record.push_back(destination_folder);
    record.push_back(label);
    // Replaced before the write, so settings holds the new record even when storing fails.
    settings = record;
    dlog("-, set_reg, " + written_form(settings));
    // Returning here leaves slots_changed as it was, so unsaved edits are still written by a later
    // store.
    if (!write_settings_value(join_settings(settings))) return false;
    slots_changed = false;
    return true;
}

}  // namespace kelbrin
