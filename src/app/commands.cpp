#include "app/commands.h"

#include "app/boxes.h"
#include "app/dlog.h"
#include "app/main_window.h"
#include "app/menu.h"
#include "operations/operations.h"
#include "platform/file_drops.h"
#include "settings/folders.h"
#include "tasks/refresh.h"
#include "tk/tcl.h"

namespace kelbrin {
namespace {

using Args = std::vector<std::string>;

// Debian's tkdnd 2.6 hands an XdndPosition to the toplevel's direct child under the pointer,
// never to a widget further down such as the "select operation" frame, and so refuses every
// drop there. Its handler is given the innermost registered drop target under the pointer
// instead; where there is none, the window it found, which refuses. A drop that follows a
// refusal (a careless source) is refused too, where tkdnd would fail on the missing target.
// The handlers are renamed within their namespace, where their variables live.
constexpr const char* INNERMOST_DROP_TARGET = R"tcl(
proc ::kelbrin::drop_target_at {found x y} {
    for {set w [winfo containing -displayof $found $x $y]} {$w ne ""} {set w [winfo parent $w]} {
        if {[bind $w <<DropTargetTypes>>] ne ""} {return $w}
    }
    return $found
}
namespace eval ::tkdnd::xdnd {
    if {[info commands _HandleXdndPosition] ne "" && [info commands _HandleXdndDrop] ne ""
            && [info commands _HandleXdndPosition_found] eq ""} {
        rename _HandleXdndPosition _HandleXdndPosition_found
        proc _HandleXdndPosition {found x y args} {
            _HandleXdndPosition_found [::kelbrin::drop_target_at $found $x $y] $x $y {*}$args
        }
        rename _HandleXdndDrop _HandleXdndDrop_accepted
        proc _HandleXdndDrop {args} {
            variable _drop_target
            if {![info exists _drop_target] || $_drop_target eq ""} {return refuse_drop}
            _HandleXdndDrop_accepted {*}$args
        }
    }
}
)tcl";

void command(const char* name, void (*handler)()) {
    tk::create_command(std::string("::kelbrin::") + name, [handler](const Args&) { handler(); });
}

// A command that passes its one argument on.
void command(const char* name, void (*handler)(const std::string&)) {
    std::string full_name = std::string("::kelbrin::") + name;
    tk::create_command(full_name, [full_name, handler](const Args& args) {
        if (args.size() != 1) {
            throw tk::TclError("wrong # args: should be \"" + full_name + " text\"");
        }
        handler(args[0]);
    });
}

}  // namespace

void register_commands() {
    command("on_click", on_click);
    command("on_close", on_close);
    command("on_select", on_select);
    command("on_select_change", on_select_change);
    command("open_guide", open_guide);
    // Browse passes the label entry, which it does not use.
    command("select_directory", select_directory);
    command("on_click_add", on_click_add);
    command("on_click_del", on_click_del);
    command("drop_file", drop_file);
}

void register_drop_target() {
    try {
#ifdef _WIN32
        accept_file_drops(op_frame, "::kelbrin::drop_file");
#else
        tk::eval("package require tkdnd");
        tk::eval(INNERMOST_DROP_TARGET);
        tk::call({"tkdnd::drop_target", "register", op_frame, "DND_Files"});
        // tkdnd substitutes the dropped files for %D and gives the script's result back to the
        // drag source as the action taken: "copy" accepts the drop, anything else refuses it.
        tk::call({"bind", op_frame, "<<Drop>>", "::kelbrin::drop_file %D; return -level 0 copy"});
#endif
    } catch (const std::exception& e) {
        dlog(std::string("w, drop target, ") + e.what());
    }
}

}  // namespace kelbrin
