// The operations on the selected task and on dropped or copied sources, run from the menu.
#pragma once
#include <string>

namespace kelbrin {

// Open, done and pending.
void on_click_exec();
void on_click_done();
void on_click_pending();

// Copy and move through the save dialog.
void on_click_copy();
void on_click_move();

// Circulation: a date-prefixed shortcut to the task (a copy for a shortcut item).
void on_click_kairanLC();

// Shortcut creation from the clipboard, from a drop, and from a source text.
void on_click_crshct();
// The data of tkdnd's drop: the one name of a one-name Tcl list, else the data without one pair
// of enclosing braces; a name that tkdnd 2.6 decoded byte by byte is read as UTF-8 first.
void drop_file(const std::string& data);
void on_drop_crshct(const std::string& source);

// Names to the clipboard.
void on_click_get_path();
void on_click_get_fname();
void on_click_get_dname();

}  // namespace kelbrin
