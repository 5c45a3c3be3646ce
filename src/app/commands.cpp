/*
 * Connects the window's controls to C++ handlers by registering Tcl commands under ::kelbrin::.
 * The handler's signature picks the overload of command: one drops whatever arguments Tcl passes,
 * the other insists on exactly one. The drop target reaches its handler the same way, through a
 * command name.
 */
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

void command(const char* name, void (*handler)()) {
    tk::create_command(std::string("::kelbrin::") + name, [handler](const Args&) { handler(); });
}

// A command that passes its one argument on.
void command(const char* name, void (*handler)(const std::string&)) {
    std::string full_name = std::string("::kelbrin::") + name;
    // The lambda keeps its own copy of the name, because the error text is built at call time,
    // long after this function has returned.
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
        // The frame must already exist, so this runs while the operation frame is being filled.
        accept_file_drops(op_frame, "::kelbrin::drop_file");
    } catch (const std::exception& e) {
        dlog(std::string("w, drop target, ") + e.what());
    }
}

}  // namespace kelbrin
