// Operations whose work is still to come: each runs nothing.
#include "operations/operations.h"

namespace kelbrin {

void on_click_exec() {}
void on_click_done() {}
void on_click_pending() {}
void on_click_copy() {}
void on_click_move() {}

}  // namespace kelbrin
