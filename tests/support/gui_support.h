// The window tests' fixture: a fresh user (logs, settings, journal in a temporary folder),
// optionally a stored settings value, then the real main window under the test's X display.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace kelbrin::test {

// A path written with "/" as the program shows it: with the platform's own separators.
std::string native(std::string path);

// True when the task list holds the path.
bool listed(const std::string& path);

class GuiTest : public ::testing::Test {
  protected:
    static TempDir shared_or_new_home();
    void SetUp() override;

    // Stores the settings value as a previous run would have left it.
    void store_settings(const std::string& value);
    // A settings value with these folder slots, current folder and destination folder.
    static std::string settings_value(std::vector<std::string> slots, const std::string& current,
                                      const std::string& destination);
    // Builds the window (start-up without the event loop), as the program does.
    void start();
    // Stores these folders, selections and label, starts, and sets the date boxes to 26/1/20.
    void start_on_20_january_2026(const std::vector<std::string>& folders,
                                  const std::string& current, const std::string& destination,
                                  const std::string& label);

    // A Tcl script of the test's own, run in the program's interpreter.
    std::string tcl(const std::string& script);
    // The user picks entry `index` of a box (raises its selection event).
    void pick(const char* box, int index);
    // The user picks the box entry equal to `text`.
    void pick_text(const char* box, const std::string& text);
    // Replaces one Tcl command (a dialog) by a procedure returning `result`; each call's
    // arguments are kept for dialog_calls.
    void replace_dialog(const std::string& command, const std::string& result);
    // The argument lists of the calls of a command replaced by replace_dialog, oldest first.
    std::vector<std::vector<std::string>> dialog_calls(const std::string& command);
    // The user turns a real mouse wheel `notches` steps towards themselves (negative: away)
    // with the pointer over the middle of the widget on the screen, through the display server
    // (xdotool on X11, SendInput on Windows); the window then handles what came.
    void wheel_over(const std::string& widget, int notches);
    // How many pixels wide the arrow glyph of a drop-down box is drawn on the screen: the columns
    // of its arrow element that hold a dark pixel.
    int arrow_glyph_width(const std::string& box);
    // The user picks the task box entry behind this full path of the task list.
    void pick_task(const std::string& full_path);
    // The settings value now stored ("" when none).
    std::string stored_settings();
    // A death test's child runs the test again from its start; after this call it does so in
    // this test's folders, so that what the child leaves behind is where the test looks.
    void share_folders_with_death_test();

    void TearDown() override;

    TempDir home = shared_or_new_home();
    std::string user;  // root of the user's folders
    std::string work;  // a folder for the test's task trees
};

}  // namespace kelbrin::test
