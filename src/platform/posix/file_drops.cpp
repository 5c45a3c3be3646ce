// File drops through tkdnd, the XDND drop target of Tk on X11.
#include "platform/file_drops.h"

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
            if {![info exists _drop_target] || $_drop_target eq ""} {return refuse_drop}
            _HandleXdndDrop_accepted {*}$args
        }
    }
}
)tcl";

}  // namespace

void accept_file_drops(const std::string& widget, const std::string& command) {
    tk::eval("package require tkdnd");
    tk::eval(INNERMOST_DROP_TARGET);
    tk::call({"tkdnd::drop_target", "register", widget, "DND_Files"});
    // tkdnd substitutes the dropped files for %D and gives the script's result back to the
    // drag source as the action taken: "copy" accepts the drop, anything else refuses it.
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
