// kelbrin.exe started on a share that stalls in the middle of its first scan (its file
// system's process stopped on the Linux side while a request is out): the window is never marked
// "not responding", and WM_CLOSE closes it within 3 s with the settings saved as at any close.
// The process itself ends only once the request that is out comes back: the system holds a
// thread inside a request that the share has taken. (Wine cannot start a program while a drive
// of its prefix stalls, so the share is slow at the start and stalls once the window shows.)
#include <windows.h>

#include <algorithm>

#include "support/gui_support.h"
#include "support/slowfs_mount.h"
#include "window_program.h"

namespace kelbrin::test {
namespace {

class StalledShare : public GuiTest {
  protected:
    void TearDown() override {
        end_window_program(program);
        GuiTest::TearDown();
    }
    WindowProgram program;
};

TEST_F(StalledShare, TheWindowAnswersAndClosesWhileTheFirstScanWaits) {
    // Enough folders that the scan, at half a second a request, runs long past the window's
    // showing.
    for (const char* folder : {"p", "p\\q", "p\\q\\r", "s", "s\\t", "u", "v", "w"}) {
        make_file(work + "\\served\\" + folder + "\\260101_a.txt");
    }
    const std::string local = work + "\\local";
    make_dirs(local);
    SlowFsMount share(work + "\\served", {"--delay-us", "500000"});
    if (share.path.empty()) GTEST_SKIP() << share.error;
    // Stored out of order, as no save writes them: the close writes them sorted.
    std::vector<std::string> slots = {local, share.path};
    std::sort(slots.rbegin(), slots.rend());
    store_settings(settings_value(slots, share.path, local));
    std::sort(slots.begin(), slots.end());
    program = start_window_program();
    ASSERT_NE(program.window, nullptr) << "kelbrin.exe showed no window";
    share.stall();
    // The system marks a window that has not taken its messages for 5 s as not responding.
    Sleep(6000);
    EXPECT_FALSE(IsHungAppWindow(program.window));
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(program.window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer),
              0)
        << "error " << GetLastError();
    ASSERT_TRUE(PostMessageW(program.window, WM_CLOSE, 0, 0));
    for (int i = 0; i < 30 && IsWindow(program.window); ++i) Sleep(100);
    EXPECT_FALSE(IsWindow(program.window)) << "the window stayed 3 s after the close request; log: "
                                           << ::testing::PrintToString(log_messages());
    EXPECT_EQ(stored_settings(), settings_value(slots, share.path, local));
    EXPECT_EQ(log_messages().back().rfind("-, set_reg, ", 0), 0u) << log_messages().back();
    share.resume();
    ASSERT_EQ(WaitForSingleObject(program.process.hProcess, 30000), WAIT_OBJECT_0)
        << "kelbrin.exe did not end once the share answered again";
    DWORD status = 1;
    GetExitCodeProcess(program.process.hProcess, &status);
    EXPECT_EQ(status, 0u);
}

}  // namespace
}  // namespace kelbrin::test
