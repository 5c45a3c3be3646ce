// The operation menu: the Execute button's one-second guard and the dispatch of the chosen entry.
#pragma once
#include <string_view>

namespace kelbrin {

// The time of the last accepted press, in seconds of the monotonic clock; 0 before the first.
extern double last_click;

// Whether a press at `now` runs: the first press does, later ones a second or more after the
// last accepted press (exactly one second counts as accepted).
bool press_accepted(double last_accepted, double now);

// The operation of a shown menu text: the first fragment found in it, in menu order; nullptr
// when none matches (the separators).
using Operation = void (*)();
Operation operation_for(std::string_view shown);

// A press of Execute handled at `now` (monotonic seconds): the guard, then the operation of the
// operation box's text. A failure that escapes the operation ends this press only and goes to the
// diagnostic log.
void press_execute(double now);

// The Execute button: press_execute at the monotonic clock's time.
void on_click();

}  // namespace kelbrin
