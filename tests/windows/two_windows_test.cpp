// Two windows of one user with the registry as the store: the test's own window and a real
// kelbrin.exe that loaded the folders before the test's window registered and removed one. Both
// changes stay, whichever window closes first.
#include <windows.h>

#include <algorithm>

#include "app/boxes.h"
#include "platform/win/win_text.h"
#include "settings/folders.h"
#include "settings/record.h"
#include "settings/store.h"
#include "settings/store_window.h"
#include "support/gui_support.h"
#include "tk/tcl.h"
#include "window_program.h"

namespace kelbrin::test {
namespace {

class TwoWindowsTest : public GuiTest {
  protected:
    // Starts kelbrin.exe as the same user and waits until its window shows, by then it has
    // loaded the folders.
    void start_program() {
        WindowProgram started = start_window_program();
        program = started.process;
        window = started.window;
        ASSERT_NE(program.hProcess, nullptr) << "cannot start " << KELBRIN_EXE;
        ASSERT_NE(window, nullptr) << "kelbrin.exe showed no window";
    }

    // The close request, as the window manager sends it; the program saves and ends.
    void close_program() {
        ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
        ASSERT_EQ(WaitForSingleObject(program.hProcess, 30000), WAIT_OBJECT_0)
            << "kelbrin.exe stayed open after the close request";
        DWORD status = 1;
        GetExitCodeProcess(program.hProcess, &status);
        EXPECT_EQ(status, 0u);
    }

    void TearDown() override {
        WindowProgram started{program, window};
        end_window_program(started);
        GuiTest::TearDown();
    }

    // kelbrin.exe opened first; this window removes f2 (the destination it shows) and
    // registers x; the windows then close in the order asked.
    void change_in_this_window_and_close(bool program_closes_first) {
        const std::string f1 = work + "\\f1", f2 = work + "\\f2", x = work + "\\x";
        for (const std::string& folder : {f1, f2, x}) make_dirs(folder);
        store_settings(settings_value({f1, f2}, f1, f2));
        ASSERT_NO_FATAL_FAILURE(start_program());
        start();
        on_click_del();
        replace_dialog("tk_chooseDirectory", x);
        select_directory();
        on_click_add();
        if (program_closes_first) {
            ASSERT_NO_FATAL_FAILURE(close_program());
        }
        ASSERT_TRUE(save_settings());  // this window's close
        if (!program_closes_first) {
            ASSERT_NO_FATAL_FAILURE(close_program());
        }
        auto slots = slots_of_record(split_settings(stored_settings()));
        slots.erase(std::remove(slots.begin(), slots.end(), ""), slots.end());
        EXPECT_EQ(slots, (std::vector<std::string>{f1, x}));
    }

    PROCESS_INFORMATION program{};
    HWND window = nullptr;
};

TEST_F(TwoWindowsTest, ChangesStayWhenTheWindowOpenedEarlierClosesLater) {
    change_in_this_window_and_close(false);
}

TEST_F(TwoWindowsTest, ChangesStayWhenTheWindowOpenedEarlierClosesFirst) {
    change_in_this_window_and_close(true);
}

}  // namespace
}  // namespace kelbrin::test
