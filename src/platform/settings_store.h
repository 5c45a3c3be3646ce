// The per-user settings store: one string value. Linux: the UTF-8 file Ostvale/Kelbrin/value
// under the user's configuration folder. Windows: the REG_SZ value "value" of the key
// HKEY_CURRENT_USER\Software\Ostvale\Kelbrin.
#pragma once
#include <string>

namespace kelbrin {

enum class StoreStatus { ok, missing, failed };

struct StoreRead {
    StoreStatus status;
    std::string text;  // the value when ok, else the failure's text
};

// The stored value; missing when the folder or the file (the key or the value) is not there.
StoreRead read_store_value();

// Stores the value (Linux: folders created, written beside and renamed over; Windows: the key
// created); throws FileError on failure.
void write_store_value(const std::string& text);

// The path of the value file ("" when no configuration folder is known). Linux only.
std::string store_value_path();

}  // namespace kelbrin
