#include "settings/folders.h"

#include "app/boxes.h"
#include "settings/store.h"

namespace kelbrin {

std::optional<std::string> destination_folder() {
    int position = box_current(dpf2);
    if (position < 0) return std::nullopt;
    return slot_text(position);
}

}  // namespace kelbrin
