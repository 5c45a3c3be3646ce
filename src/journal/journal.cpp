#include "journal/journal.h"

namespace kelbrin {

void mlog(std::string_view) {}
void on_click_log() {}

}  // namespace kelbrin
