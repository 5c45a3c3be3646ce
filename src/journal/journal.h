// The operation journal: the user's record of completed operations.
#pragma once
#include <string_view>

namespace kelbrin {

// Writes one entry: the operation word and its fields, each field preceded by a tab.
// Never reports a failure; an entry that cannot be written is dropped.
void mlog(std::string_view message);

// The menu entry "ログ": opens the journal with the desktop launcher.
void on_click_log();

}  // namespace kelbrin
