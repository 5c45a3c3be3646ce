/*
 * Reads the boxes and label afresh on each call, keeping no copy.
 */
#include "operations/date_prefix_window.h"

#include "app/boxes.h"
#include "operations/date_prefix.h"

namespace kelbrin {

std::string date_prefix() {
    return date_prefix_of(box_get(dp1), box_get(dp2), box_get(dp3), entry_text());
}

}  // namespace kelbrin
