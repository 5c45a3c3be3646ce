// File drops through tkdnd, the XDND drop target of Tk on X11.
#include "platform/file_drops.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <tk.h>

#include <cstdlib>

#include "platform/codepage.h"
#include "tk/tcl.h"

namespace kelbrin {
namespace {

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
            variable _drag_source
            if {![info exists _drop_target] || $_drop_target eq ""} {return refuse_drop}
            set action [_HandleXdndDrop_accepted {*}$args]
            if {$action eq "copy"} {::kelbrin::drop_finished $_drag_source $_drop_target}
            return $action
        }
    }
}
)tcl";

// The window that the drag source talks to: the wrapper that Tk puts around the toplevel, which
// carries XdndAware.
Window xdnd_window(Tk_Window widget) {
    Tk_Window top = widget;
    while (!Tk_IsTopLevel(top)) top = Tk_Parent(top);
    Tk_MakeWindowExist(top);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(Tk_Display(top), Tk_WindowId(top), &root, &parent, &children, &count)) {
        throw tk::TclError("cannot find the drop window");
    }
    if (children) XFree(children);
    return parent;
}

int ignore_x_error(ClientData, XErrorEvent*) {
    return 0;
}

void stop_ignoring(ClientData handler) {
    Tk_DeleteErrorHandler(static_cast<Tk_ErrorHandler>(handler));
}

// tkdnd 2.6 answers every drop with an XdndFinished that sets the wrong bit and no action, which
// reads as "refused": a file manager may then report a failure. The source is told first, as
// XDND version 5 says, that the drop was taken as the copy that XdndStatus offered; the stray
// answer that follows comes after the drag has ended, when sources ignore it.
void send_drop_finished(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        throw tk::TclError("wrong # args: should be \"drop_finished source widget\"");
    }
    Tk_Window widget = Tk_NameToWindow(tk::interp(), args[1].c_str(), Tk_MainWindow(tk::interp()));
    if (!widget) throw tk::TclError(Tcl_GetStringResult(tk::interp()));
    Display* display = Tk_Display(widget);
    // A source that has ended, or ends on this answer, is gone before tkdnd's own answer
    // arrives: the error would end the program. Both answers are sent before the idle time.
    Tk_ErrorHandler handler =
        Tk_CreateErrorHandler(display, BadWindow, X_SendEvent, -1, ignore_x_error, nullptr);
    Tcl_DoWhenIdle(stop_ignoring, handler);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::strtoul(args[0].c_str(), nullptr, 0);
    event.xclient.message_type = XInternAtom(display, "XdndFinished", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(xdnd_window(widget));
    event.xclient.data.l[1] = 1;  // accepted
    event.xclient.data.l[2] = static_cast<long>(XInternAtom(display, "XdndActionCopy", False));
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XFlush(display);
}

}  // namespace

void accept_file_drops(const std::string& widget, const std::string& command) {
    tk::eval("package require tkdnd");
    tk::create_command("::kelbrin::drop_finished", send_drop_finished);
    tk::eval(INNERMOST_DROP_TARGET);
    tk::call({"tkdnd::drop_target", "register", widget, "DND_Files"});
    // tkdnd substitutes the dropped files for %D; the script's result is the action taken:
    // "copy" accepts the drop, anything else refuses it.
    tk::call({"bind", widget, "<<Drop>>", command + " %D; return -level 0 copy"});
}

std::optional<std::string> repaired_drop_name(std::string_view name) {
    std::string bytes;
    bool beyond_ascii = false;
    for (char32_t c : utf8_to_code_points(name)) {
        if (c > 0xFF) return std::nullopt;
        beyond_ascii |= c >= 0x80;
        bytes.push_back(static_cast<char>(c));
    }
    if (!beyond_ascii || !is_valid_utf8(bytes)) return std::nullopt;
    return bytes;
}

}  // namespace kelbrin
