#include "settings/store.h"

#include "app/boxes.h"
#include "app/dlog.h"
#include "app/main_window.h"
#include "platform/settings_store.h"
#include "settings/folders.h"
#include "settings/record.h"

namespace kelbrin {
namespace {

bool loaded = false;

}  // namespace

std::string loaded_label() {
    return loaded ? label_of_record(settings) : "";
}

bool write_settings_value(const std::string& text) {
    try {
        write_store_value(text);
        return true;
    } catch (const std::exception& e) {
        dlog(std::string("e, ") + e.what());
        return false;
    }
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
    dlog("e, " + read.text);
    return std::nullopt;
}

void load_settings() {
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

bool save_settings() {
    std::vector<std::string> record = fpath;
    record.resize(std::max<size_t>(record.size(), MAX_FPATH));
    record.push_back(slot_text(box_current(dpf)));
    record.push_back(destination_folder().value_or(""));
    record.push_back(entry_text());
    settings = record;
    dlog("-, set_reg, " + written_form(settings));
    return write_settings_value(join_settings(settings));
}

}  // namespace kelbrin
