/*
 * Drives the real main window as a user would and reads back what it shows. SetUp gives the test
 * its user folders, start builds the window from the settings stored by then, and the pick
 * functions set a box and raise its selection event. Most steps go through the Tcl interpreter;
 * wheel turns and pixel reads go through the display system instead, so they have one version for
 * Windows and one for X11.
 */
#include "support/gui_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "app/boxes.h"
#include "app/dlog.h"
#include "app/main_window.h"
#include "app/program.h"
#include "settings/record.h"
#include "tasks/refresh.h"
#include "tk/tcl.h"

#ifndef _WIN32
#include <tk.h>
#endif

namespace kelbrin::test {

namespace {

constexpr const char* SHARED_HOME = "KELBRIN_TEST_SHARED_HOME";

#ifdef _WIN32
void turn_wheel(int x, int y, int notches) {
    if (!SetCursorPos(x, y)) throw std::runtime_error("cannot move the mouse pointer");
    for (int i = 0; i < std::abs(notches); ++i) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = MOUSEEVENTF_WHEEL;
        // A positive wheel amount means away from the user, the reverse of notches, hence the
        // swapped sign: one notch towards the user sends -120, whose bits the cast to the unsigned
        // field keeps.
        input.mi.mouseData = static_cast<DWORD>(notches > 0 ? -WHEEL_DELTA : WHEEL_DELTA);
        if (SendInput(1, &input, sizeof input) != 1) throw std::runtime_error("SendInput failed");
    }
}
#else
// X11 sends a wheel notch as a click of button 4 (away from the user) or 5 (towards).
void turn_wheel(int x, int y, int notches) {
    // The sign picks the button and the absolute value the count: 3 ends in "click --repeat 3 5",
    // -2 in "click --repeat 2 4".
    std::vector<std::string> words = {"xdotool",
                                      "mousemove",
                                      std::to_string(x),
                                      std::to_string(y),
                                      "click",
                                      "--repeat",
                                      std::to_string(std::abs(notches)),
                                      notches > 0 ? "5" : "4"};
    // The pointers borrow the buffers of words, which must stay unchanged until the spawn; the
    // null ends the list.
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start xdotool");
    }
    int status = 0;
    // Once this returns, xdotool has ended, so the caller can start handling the events it sent.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("xdotool failed");
}
#endif

bool dark(unsigned red, unsigned green, unsigned blue) {
    // The mean of the three channels must lie below 100: (99, 100, 100) adds up to 299 and is
    // dark, (100, 100, 100) is not.
    return red + green + blue < 3 * 100;
}

// Which columns of the rectangle (x, 0, width, height) of the widget's window hold a dark pixel.
#ifdef _WIN32
std::vector<bool> dark_columns(const std::string& widget, int x, int width, int height) {
    auto window = reinterpret_cast<HWND>(static_cast<uintptr_t>(
        std::strtoull(tk::call({"winfo", "id", widget}).c_str(), nullptr, 16)));
    HDC dc = GetDC(window);
    if (!dc) throw std::runtime_error("cannot read the window's pixels");
    std::vector<bool> out(static_cast<size_t>(width));
    for (int c = 0; c < width; ++c) {
        for (int y = 0; y < height && !out[c]; ++y) {
            COLORREF pixel = GetPixel(dc, x + c, y);
            out[c] =
                pixel != CLR_INVALID && dark(GetRValue(pixel), GetGValue(pixel), GetBValue(pixel));
        }
    }
    ReleaseDC(window, dc);
    return out;
}
#else
std::vector<bool> dark_columns(const std::string& widget, int x, int width, int height) {
    Tk_Window window = Tk_NameToWindow(tk::interp(), widget.c_str(), Tk_MainWindow(tk::interp()));
    if (!window) throw std::runtime_error("no window " + widget);
    // X refuses this read unless the window is viewable and the rectangle lies inside it, so the
    // caller raises and updates the window first.
    XImage* image =
        XGetImage(Tk_Display(window), Tk_WindowId(window), x, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) throw std::runtime_error("cannot read the window's pixels");
    // Scales one colour channel to 0-255 whatever the display's pixel layout. With the green mask
    // 0x07E0 the shift is 5 and the mask becomes 63, so a raw value of 31 gives 31 * 255 / 63 =
    // 125. An empty mask gives 0 rather than a division by zero.
    auto channel = [&](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++shift;
        return static_cast<unsigned>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    std::vector<bool> out(static_cast<size_t>(width));
    for (int c = 0; c < width; ++c) {
        for (int y = 0; y < height && !out[c]; ++y) {
            unsigned long pixel = XGetPixel(image, c, y);
            out[c] = dark(channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                          channel(pixel, image->blue_mask));
        }
    }
    XDestroyImage(image);
    return out;
}
#endif

}  // namespace

std::string native(std::string path) {
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

bool listed(const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Runs as the initializer of home, before SetUp. The variable is set only in a child of a test
// that called share_folders_with_death_test, since TearDown clears it before the next test's
// fixture is built.
TempDir GuiTest::shared_or_new_home() {
    if (const char* shared = std::getenv(SHARED_HOME)) return TempDir(std::string(shared));
    return TempDir();
}

void GuiTest::share_folders_with_death_test() {
    set_environment(SHARED_HOME, home.path);
}

void GuiTest::TearDown() {
    unset_environment(SHARED_HOME);
}

void GuiTest::SetUp() {
    user = home / "user";
    work = home / "work";
    make_dirs(work);
    // The user's folders are redirected before the log restarts and before any test stores
    // settings or builds the window.
    isolate_user_folders(user);
    dlog_restart();
}

void GuiTest::store_settings(const std::string& value) {
    write_stored_value(value);
}

void GuiTest::start() {
    dlog("-, --- start");
    make_main_window();
    tcl("update idletasks");
}

std::string GuiTest::settings_value(std::vector<std::string> slots, const std::string& current,
                                    const std::string& destination) {
    // Folders fill slots 0 to 31, padded with empty ones or cut to 32; current lands in slot 32,
    // destination in 33. Slot 34 stays empty so that a caller can append a label to the joined
    // text.
    slots.resize(32);
    slots.push_back(current);
    slots.push_back(destination);
    slots.push_back("");
    return join_settings(slots);
}

void GuiTest::start_on_20_january_2026(const std::vector<std::string>& folders,
                                       const std::string& current, const std::string& destination,
                                       const std::string& label) {
    // The settings must be stored before start builds the window; the date boxes are set after it.
    store_settings(settings_value(folders, current, destination) + label);  // label is last
    start();
    box_set(dp1, "26");
    box_set(dp2, "1");
    box_set(dp3, "20");
}

std::string GuiTest::tcl(const std::string& script) {
    return tk::eval(script);
}

void GuiTest::pick(const char* box, int index) {
    // Setting the index from a script raises no event in Tk, so the next call generates the one a
    // user's choice would.
    tk::call({box, "current", std::to_string(index)});
    tk::call({"event", "generate", box, "<<ComboboxSelected>>"});
}

void GuiTest::pick_text(const char* box, const std::string& text) {
    auto values = box_values(box);
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] == text) return pick(box, static_cast<int>(i));
    }
    // FAIL leaves only this function: the test goes on with the box unchanged unless it checks for
    // the failure.
    FAIL() << "no entry " << text << " in " << box;
}

void GuiTest::replace_dialog(const std::string& command, const std::string& result) {
    // Passing both the variable name and the result through Tcl's list quotes them, so a path with
    // blanks or braces stays one word in the procedure body. The leading "::" makes the record
    // global; replacing the same command again changes its result but keeps the earlier calls.
    std::string calls = tk::call({"list", "::test_dialog_calls(" + command + ")"});
    tk::call({"proc", command, "args",
              "lappend " + calls + " $args; return " + tk::call({"list", result})});
}

std::vector<std::vector<std::string>> GuiTest::dialog_calls(const std::string& command) {
    std::vector<std::vector<std::string>> out;
    std::string calls = "::test_dialog_calls(" + command + ")";
    // The variable comes into being with the first recorded call, and reading it before that would
    // be a Tcl error.
    if (tk::call({"info", "exists", calls}) == "0") return out;
    // Two levels of list: the outer one holds the calls, the inner one the words of each call.
    for (const auto& call : tk::split_list(tk::call({"set", calls}))) {
        out.push_back(tk::split_list(call));
    }
    return out;
}

void GuiTest::wheel_over(const std::string& widget, int notches) {
    // The wheel goes to real screen coordinates, so the widget must be on top, and laid out,
    // before its position is read.
    tk::eval("raise [winfo toplevel " + widget + "]; focus -force " + widget + "; update");
    auto number = [&](const char* what) { return std::stoi(tk::call({"winfo", what, widget})); };
    turn_wheel(number("rootx") + number("width") / 2, number("rooty") + number("height") / 2,
               notches);
    // The events come through the display server: give them time to arrive.
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tk::eval("update");
    }
}

int GuiTest::arrow_glyph_width(const std::string& box) {
    tk::eval("raise [winfo toplevel " + box + "]; update");
    int width = std::stoi(tk::call({"winfo", "width", box}));
    int height = std::stoi(tk::call({"winfo", "height", box}));
    int from = -1, to = -1;
    // Probes the middle row, pixel by pixel, for the arrow element; from and to bound it as a
    // half-open range.
    for (int x = 0; x < width; ++x) {
        std::string element =
            tk::call({box, "identify", "element", std::to_string(x), std::to_string(height / 2)});
        if (!element.ends_with("downarrow")) continue;
        if (from < 0) from = x;
        to = x + 1;
    }
    if (from < 0) throw std::runtime_error("no arrow in " + box);
    auto columns = dark_columns(box, from, to - from, height);
    auto first = std::find(columns.begin(), columns.end(), true);
    auto last = std::find(columns.rbegin(), columns.rend(), true);
    // Without a dark column the subtraction below would give a negative width.
    if (first == columns.end()) return 0;
    // Counts from the first dark column to the last, gaps included: with dark columns 2 to 4 of 6
    // this is 5 - 2 = 3.
    return static_cast<int>((columns.rend() - last) - (first - columns.begin()));
}

void GuiTest::pick_task(const std::string& full_path) {
    // The position in paths serves as the index in the task box, so both must be in the same
    // order.
    auto at = std::find(paths.begin(), paths.end(), full_path);
    ASSERT_NE(at, paths.end()) << full_path << " is not listed";
    pick(dp6, static_cast<int>(at - paths.begin()));
}

std::string GuiTest::stored_settings() {
    return stored_value();
}

}  // namespace kelbrin::test
