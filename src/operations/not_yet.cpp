// Operations whose work is still to come: each runs nothing.
#include "operations/operations.h"

namespace kelbrin {

void on_click_crshct() {}
void drop_file(const std::string&) {}
void on_drop_crshct(const std::string&) {}
void on_click_get_path() {}
void on_click_get_fname() {}
void on_click_get_dname() {}

}  // namespace kelbrin
