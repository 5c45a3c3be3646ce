#include "app/main_window.h"

#include <tk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/boxes.h"
#include "app/commands.h"
#include "app/dlog.h"
#include "app/program.h"
#include "platform/clock.h"
#include "platform/dirs.h"
#include "platform/launcher.h"
#include "settings/record.h"
#include "settings/store.h"
#include "settings/store_window.h"
#include "tasks/due.h"
#include "tasks/refresh.h"
#include "tk/tcl.h"

namespace kelbrin {
namespace {

constexpr const char* USAGE = "usage: Kelbrin [-h] [-w]\n";

std::string number(int n) {
    return std::to_string(n);
}

// Both ends are included, and a start above the end gives an empty list.
std::vector<std::string> range_texts(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(number(i));
    return out;
}

// A width of `chars` average characters (the width of "0" in the box's font), or more where an
// entry of the list needs more: Japanese glyphs are wider than two of them in some fonts, such as
// the ones Windows gives, and 「ファイル名」 would show cut.
int fitting_width(const char* box, int chars, const std::vector<std::string>& values) {
    std::string font = tk::call({box, "cget", "-font"});
    if (font.empty()) font = "TkTextFont";
    int average = std::max(1, std::stoi(tk::call({"font", "measure", font, "0"})));
    for (const auto& text : values) {
        int pixels = std::stoi(tk::call({"font", "measure", font, text}));
        chars = std::max(chars, (pixels + average - 1) / average);
    }
    return chars;
}

void make_box(const char* box, int width, int height, const std::vector<std::string>& values) {
    tk::call({"ttk::combobox", box, "-state", "readonly", "-height", number(height)});
    box_set_values(box, values);
    tk::call({box, "configure", "-width", number(fitting_width(box, width, values))});
}

// An empty sticky leaves the widget at its own size in the middle of its cell; "ew" stretches it
// across the column.
void place(const char* widget, int row, int column, const char* padx, const char* pady,
           int span = 1, const char* sticky = "") {
    tk::call({"grid", widget, "-row", number(row), "-column", number(column), "-columnspan",
              number(span), "-padx", padx, "-pady", pady, "-sticky", sticky});
}

void make_spacer(const char* widget, int width, const char* colour) {
    tk::call({"label", widget, "-text", "", "-background", colour, "-width", number(width)});
}

// Tk's themed drop-down box steps through its entries under the mouse wheel while closed: a
// notch over the task box and the operation box changes what 実行 acts on, over the folder box
// or the filter box it starts a refresh. A box changes only when an entry of its list is picked;
// the open list keeps its own bindings and scrolls.
void keep_the_wheel_off_closed_boxes() {
    tk::eval(R"tcl(foreach event [bind TCombobox] {
        if {[regexp {MouseWheel|Button-[45]>} $event]} {bind TCombobox $event break}
    })tcl");
}

// Tk's own themes draw the boxes' arrows 12 pixels in size at any resolution while the text grows
// with it: at 144 DPI a 7-pixel glyph beside 24-pixel lines. They are made 9 points, 12 pixels at
// 96 DPI. The system's themes on Windows size their arrows themselves, with the text.
void scale_box_arrows_with_the_text() {
    tk::eval(R"tcl(if {[ttk::style lookup TCombobox -arrowsize] ne ""} {
        ttk::style configure TCombobox -arrowsize [winfo pixels . 9p]
    })tcl");
}

void make_frames() {
    tk::call({"frame", ".f"});
    tk::call({"pack", ".f", "-fill", "both", "-expand", "1", "-padx", "10", "-pady", "10"});
    const char* styles[][2] = {{"Dir", COL_1ST}, {"Op", COL_2ND}, {"Set", COL_3RD}};
    for (auto& [name, colour] : styles) {
        // Ttk finds the parent style by the part after the dot, so Dir.TLabelframe inherits the
        // layout of TLabelframe. The caption has a style of its own, Dir.TLabelframe.Label, and
        // needs its background set separately.
        std::string style = std::string(name) + ".TLabelframe";
        tk::call({"ttk::style", "configure", style, "-background", colour});
        tk::call({"ttk::style", "configure", style + ".Label", "-background", colour});
    }
    // The dark green caption needs light text to stay legible.
    tk::call({"ttk::style", "configure", "Dir.TLabelframe.Label", "-foreground", "white"});
    tk::call(
        {"ttk::labelframe", ".f.dir", "-text", "select directory", "-style", "Dir.TLabelframe"});
    tk::call({"pack", ".f.dir", "-padx", "5"});
    tk::call({"ttk::labelframe", ".f.op", "-text", "select operation", "-style", "Op.TLabelframe"});
    tk::call({"pack", ".f.op", "-padx", "5"});
    tk::call({"ttk::labelframe", ".f.set", "-text", "settings of directory", "-style",
              "Set.TLabelframe"});
    tk::call({"pack", ".f.set", "-padx", "5", "-fill", "x"});
}

void make_directory_frame() {
    make_box(dpf, DISPLAY_WIDTH_DPF, 8, {""});
    place(dpf, 0, 0, "3", "3");
    tk::call({"bind", dpf, "<<ComboboxSelected>>", "::kelbrin::on_select"});
}

void make_operation_frame() {
    make_box(dp6, DISPLAY_WIDTH_DP6, 16, {""});
    place(dp6, 0, 0, "3", "0", 4);
    make_box(dp4, 2, 11, {FILTER_VALUES.begin(), FILTER_VALUES.end()});
    box_set(dp4, std::string(ALL_FILTER));
    place(dp4, 1, 0, "3", "3");
    tk::call({"bind", dp4, "<<ComboboxSelected>>", "::kelbrin::on_select_change"});
    make_spacer(".f.op.spacer", DISPLAY_WIDTH_SPC, COL_2ND);
    place(".f.op.spacer", 1, 1, "0", "0", 1, "ew");
    make_box(dp7, DISPLAY_WIDTH_DP7, 10, operation_menu());
    box_set(dp7, "開く");
    place(dp7, 1, 2, "3", "0");
    tk::call({"button", exec_button, "-text", "実行", "-command", "::kelbrin::on_click"});
    place(exec_button, 1, 3, "3", "0");
    register_drop_target();
}

void make_settings_frame(const std::tm& today) {
    // tm_year counts from 1900: 126 % 100 is 26, and the list then runs from 26 to 99, with no
    // past years.
    make_box(dp1, 2, 5, range_texts(today.tm_year % 100, 99));
    box_set(dp1, number(today.tm_year % 100));
    place(dp1, 0, 0, "3", "3");
    make_box(dp2, 2, 5, range_texts(1, 12));
    // tm_mon counts from 0, while the list starts at 1.
    box_set(dp2, number(today.tm_mon + 1));
    place(dp2, 0, 1, "3", "0");
    make_box(dp3, 2, 5, range_texts(1, 31));
    box_set(dp3, number(today.tm_mday));
    place(dp3, 0, 2, "3", "0");
    tk::call({"entry", entry, "-width", number(DISPLAY_WIDTH_ENT)});
    // The label comes from the loaded settings, so load_settings has to run before this frame is
    // made.
    tk::call({entry, "insert", "0", loaded_label()});
    place(entry, 0, 3, "3", "0");
    make_spacer(".f.set.spacer", DISPLAY_WIDTH_SPC2, COL_3RD);
    place(".f.set.spacer", 0, 4, "0", "0", 1, "ew");
    make_box(dpf2, DISPLAY_WIDTH_DPF2, 8, {});
    // Spanning columns 0 to 4 puts the box under the date boxes, the entry and the spacer, leaving
    // 5 to 7 for the buttons.
    place(dpf2, 1, 0, "3", "3", 5);
    // The command is a Tcl script, so the path after the space arrives as the handler's one
    // argument.
    tk::call({"button", browse_button, "-text", "Browse", "-command",
              std::string("::kelbrin::select_directory ") + entry});
    place(browse_button, 1, 5, "3", "0");
    tk::call({"button", add_button, "-text", "追加", "-command", "::kelbrin::on_click_add"});
    place(add_button, 1, 6, "3", "0");
    tk::call({"button", del_button, "-text", "削除", "-command", "::kelbrin::on_click_del"});
    place(del_button, 1, 7, "3", "0");
    tk::call({"label", help_link, "-text", "HELP", "-foreground", "blue", "-cursor", "hand2",
              "-background", COL_3RD});
    place(help_link, 0, 7, "3", "0");
    tk::call({"bind", help_link, "<Button-1>", "::kelbrin::open_guide"});
}

// The window icon in every size the resources hold, largest first, so that the window manager
// need not scale; a size that cannot be loaded is left out and logged.
void set_icon() {
    std::vector<std::string> command = {"wm", "iconphoto", root, "-default"};
    for (const char* file : {"icon.png", "icon-48.png", "icon-32.png", "icon-16.png"}) {
        std::string image = std::string("::kelbrin::") + file;
        try {
            tk::call({"image", "create", "photo", image, "-file", get_resource_path(file)});
            // Reached only when the image was created, so a failed size never gets into the
            // command.
            command.push_back(image);
        } catch (const std::exception& e) {
            dlog(std::string("w, icon, ") + e.what());
        }
    }
    try {
        // Four words are fixed, so a longer command has at least one image; without one, wm
        // iconphoto would be an error.
        if (command.size() > 4) tk::call(command);
    } catch (const std::exception& e) {
        dlog(std::string("w, icon, ") + e.what());
    }
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. To Tk the
// "----" separators are ordinary entries that can be picked.
const std::vector<std::string>& operation_menu() {
    static const std::vector<std::string> menu = {
        "開く", "済",      "保留",     "----",       "コピー",     "移動", "回覧",
        "----", "ｼｮｰﾄｶｯﾄ", "フルパス", "ファイル名", "フォルダ名", "更新", "ログ"};
    return menu;
}

// Help wins as soon as it is met, even after an unknown argument: "-x -h" gives the help text and
// status 0. Unknown arguments are collected and reported together, so "-x foo" names both in one
// message with status 2.
CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine out;
    std::vector<std::string> unknown;
    for (const auto& arg : args) {
        if (arg == "-h" || arg == "--help") {
            out.exit_status = 0;
            out.out = std::string(USAGE) +
                      "\nKelbrin\n\noptions:\n  -h, --help   show this help message and exit\n"
                      "  -w, --watch  watcher mode\n";
            return out;
        }
        if (arg == "-w" || arg == "--watch") {
            out.watch = true;
        } else {
            unknown.push_back(arg);
        }
    }
    if (!unknown.empty()) {
        std::string list;
        for (const auto& u : unknown) list += (list.empty() ? "" : " ") + u;
        out.exit_status = 2;
        out.err = std::string(USAGE) + "Kelbrin: error: unrecognized arguments: " + list + "\n";
    }
    return out;
}

void make_main_window() {
    tk::set_error_sink(dlog);
    tk::init();
    register_commands();
    tk::call({"wm", "title", root, std::string(toolname) + " - v" + version});
    tk::call({"wm", "protocol", root, "WM_DELETE_WINDOW", "::kelbrin::on_close"});
    tk::call({"wm", "resizable", root, "0", "0"});
    set_icon();
    std::tm today = local_now();
    load_settings();
    keep_the_wheel_off_closed_boxes();
    scale_box_arrows_with_the_text();
    make_frames();
    make_directory_frame();
    make_operation_frame();
    make_settings_frame(today);
    update_optionmenu();
}

void build_main_window() {
    make_main_window();
    // Returns only when no Tk main window is left.
    Tk_MainLoop();
}

// A close request always ends the program: a failure to save or to destroy the window is
// logged, never a reason to keep the window open.
void on_close() {
    logging_failures([] { save_settings(); });
    logging_failures([] { tk::call({"destroy", root}); });
    // Closed while a refresh waits for its scan: the scan's threads may be held in a share that
    // stalls, and would meet the program-wide objects that a normal exit destroys. All that
    // the program keeps is stored by now.
    if (tk::waiting()) std::_Exit(0);
    std::exit(0);
}

void open_guide() {
    try {
        open_with_desktop(guide_address());
    } catch (const std::exception&) {
        // A browser that cannot be started leaves no trace.
    }
}

int run(int argc, char** argv) {
    // Skips the program name, which means argc must be at least 1.
    CommandLine command_line = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    // A negative status means carry on. Help fills only the standard output text and a bad
    // argument only the error text, so one of the two writes prints nothing.
    if (command_line.exit_status >= 0) {
        std::fputs(command_line.out.c_str(), stdout);
        std::fputs(command_line.err.c_str(), stderr);
        return command_line.exit_status;
    }
    dlog("-, --- start");
    try {
        // Failures thrown while the window is being built end up in the handler below and turn
        // into exit status 1.
        build_main_window();
    } catch (const std::exception& e) {
        // Without a display Tk's own message says why; the program may have been started from
        // a terminal or a launcher that keeps standard error.
        dlog(std::string("e, ") + e.what());
        std::fprintf(stderr, "Kelbrin: error: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace kelbrin
