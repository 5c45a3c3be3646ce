// The diagnostic log: one line per call, "<%y/%m/%d %H:%M:%S>, <source line>, <message>", in
// code page 932 with CR LF, in the user's temporary folder; rotated to the old log past lmax lines.
#pragma once
#include <ctime>
#include <exception>
#include <string>
#include <string_view>

#include "platform/source_line.h"

namespace kelbrin {

inline constexpr int lmax = 1000;

// Appends one line; never fails toward the caller. The line number is the caller's. Control
// characters and characters that code page 932 lacks are escaped (cp932_encode_escaped).
void dlog(std::string_view message, SourceLine where = SourceLine::current());

// The text of one line without its line end, for the given time and source line.
std::string dlog_line(const std::tm& time, unsigned source_line, std::string_view message);

// The number of lines of a text: CR LF, LF and CR end lines; a last line without an end counts.
size_t count_lines(std::string_view text);

// count_lines over a text given piece by piece (a CR LF may straddle two pieces).
class LineCounter {
  public:
    void add(std::string_view piece);
    size_t lines() const;

  private:
    size_t ended_ = 0;
    char last_ = '\n';  // the last byte so far; before any, as after a line end
};

// Forgets the log paths and the counter, as at program start (tests start a new "run" with it).
void dlog_restart();

// The paths that the first call fixed (empty before it): the current and the old log.
const std::string& dlog_current_path();
const std::string& dlog_old_path();

// Runs the step; whatever it throws goes to the log as an error line, with the caller's line.
// False when the step threw.
template <typename Step>
bool logging_failures(Step step, SourceLine where = SourceLine::current()) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        dlog(std::string("e, ") + e.what(), where);
    } catch (...) {
        dlog("e, unknown failure", where);
    }
    return false;
}

}  // namespace kelbrin
