// A thin layer over the Tcl/Tk C API: the program's one interpreter, texts in and out of Tcl
// through its "utf-8" encoding, and commands that never let a C++ exception reach Tcl.
#pragma once
#include <tcl.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/source_line.h"

namespace kelbrin::tk {

struct TclError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where this layer reports the failures it cannot hand back to a caller: a command handler's
// exception and a Tcl background error, as "e, <the failure's text>" with the place of the
// reporting statement. Before one is set they go nowhere; the application sets its log.
using ErrorSink = void (*)(std::string_view message, SourceLine where);
void set_error_sink(ErrorSink sink);

// Creates the interpreter and loads Tk (system encoding utf-8, background errors to the error
// sink). Throws TclError when Tk cannot start (no display).
void init();

// The interpreter made by init().
Tcl_Interp* interp();

// A UTF-8 text as a Tcl object, converted through Tcl's utf-8 encoding; and back.
Tcl_Obj* to_obj(std::string_view utf8);
std::string from_obj(Tcl_Obj* obj);

// Runs the command made of these words (no word is ever parsed as a script); gives its result.
std::string call(const std::vector<std::string>& words);

// Runs a script of the program's own; gives its result.
std::string eval(std::string_view script);

// A Tcl list as its elements.
std::vector<std::string> split_list(std::string_view list);

// Registers a Tcl command that runs the handler with the command's arguments; any exception
// goes to the error sink and the command returns normally.
void create_command(const std::string& name,
                    std::function<void(const std::vector<std::string>&)> handler);

// Waits on the interpreter's thread until `done` gives true, keeping the windows alive
// meanwhile: they redraw, follow the window system (mapping, size, focus) and answer the window
// manager, whose close request runs its handler. Nothing the user does reaches the program: keys,
// buttons, motion, the wheel and drops are dropped, and what would run a script from outside
// (`send`, queued virtual events) waits until after. `done` is asked each time the thread wakes;
// the thread that makes it true calls wake_waiting afterwards.
void serve_window_until(const std::function<bool()>& done);

// Wakes serve_window_until; callable from any thread.
void wake_waiting();

// Whether serve_window_until is under way.
bool waiting();

}  // namespace kelbrin::tk
