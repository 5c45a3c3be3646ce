// kelbrin-tasks.exe notify on Wine's own notification area: the icon and its balloon show from a
// hidden window of the command's, the command ends with the balloon and takes its icon away, and a
// click on the balloon starts the window beside it.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/win/win_text.h"
#include "support/test_support.h"
#include "tasks_runner_win.h"

namespace kelbrin {
namespace {

using test::make_file;
using test::TempDir;

using test::ICON_MESSAGE;
using test::NOTIFY_WINDOW;

// Polls until `found` gives a window, for at most `seconds`.
HWND wait_for(const std::function<HWND()>& found, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (HWND window = found()) return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

// Wine's tray icon: a child of its stand-alone tray window, or a window of its own where an X
// notification area docks it.
HWND tray_icon() {
    HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
    if (tray != nullptr && IsWindowVisible(tray)) {
        if (HWND icon = FindWindowExW(tray, nullptr, L"__winex11_tray_icon", nullptr)) return icon;
    }
    return FindWindowW(L"__winex11_tray_icon", nullptr);
}

BOOL CALLBACK find_balloon(HWND window, LPARAM found) {
    wchar_t type[64];
    if (GetClassNameW(window, type, 64) && lstrcmpiW(type, TOOLTIPS_CLASSW) == 0 &&
        IsWindowVisible(window) && (GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

HWND balloon() {
    HWND found = nullptr;
    EnumWindows(find_balloon, reinterpret_cast<LPARAM>(&found));
    return found;
}

// A folder with an overdue task, for the notification's text.
struct DueTask {
    TempDir home;
    TempDir tree;
    DueTask() {
        test::isolate_user_folders(home.path);
        make_file(tree / "260110_期限切れ.txt");
    }
    std::vector<std::string> notify() const {
        return {"notify", "--folder", tree.path, "--today", "2026-01-15"};
    }
};

TEST(TasksNotify, ShowsABalloonInTheNotificationAreaAndEndsWithIt) {
    // Windows tells the icon's window that the balloon timed out or was closed; Wine's
    // notification area sends neither, so the test sends each as the click test sends its click.
    for (UINT end : {NIN_BALLOONTIMEOUT, NIN_BALLOONHIDE}) {
        SCOPED_TRACE(end);
        DueTask due;
        PROCESS_INFORMATION process = test::start_tasks(due.notify());
        HWND hidden = wait_for([] { return FindWindowW(NOTIFY_WINDOW, nullptr); }, 30);
        ASSERT_NE(hidden, nullptr);
        DWORD owner = 0;
        GetWindowThreadProcessId(hidden, &owner);
        EXPECT_EQ(owner, process.dwProcessId);
        EXPECT_FALSE(IsWindowVisible(hidden));
        EXPECT_NE(wait_for(tray_icon, 10), nullptr);
        EXPECT_NE(wait_for(balloon, 10), nullptr);

        PostMessageW(hidden, ICON_MESSAGE, 0, MAKELPARAM(end, 1));
        // Well inside the command's own 60-second bound: only the message can have ended it.
        ASSERT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
        DWORD status = 1;
        GetExitCodeProcess(process.hProcess, &status);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(tray_icon(), nullptr);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
}

TEST(TasksNotify, AClickOnTheBalloonStartsTheWindowBesideTheCommand) {
    DueTask due;
    // The command with a stand-in for the window beside it, which records that it started.
    TempDir bin;
    std::string tasks_exe = bin / "kelbrin-tasks.exe";
    ASSERT_TRUE(CopyFileW(test::tasks_exe().c_str(), win::wide(tasks_exe).c_str(), FALSE));
    std::wstring recorder = test::host_path(KELBRIN_OPEN_RECORDER_EXE);
    ASSERT_TRUE(CopyFileW(recorder.c_str(), win::wide(bin / "kelbrin.exe").c_str(), FALSE));
    test::set_environment("KELBRIN_RECORD", bin / "record.txt");

    PROCESS_INFORMATION process = test::start_tasks(due.notify(), win::wide(tasks_exe));
    HWND hidden = wait_for([] { return FindWindowW(NOTIFY_WINDOW, nullptr); }, 30);
    ASSERT_NE(hidden, nullptr);
    ASSERT_NE(wait_for(balloon, 10), nullptr);
    EXPECT_FALSE(test::exists(bin / "record.txt"));
    // Wine's notification area does not pass a click on a balloon on: the test sends the event
    // that Windows sends for it, with the version 4 layout the command asked for.
    PostMessageW(hidden, ICON_MESSAGE, 0, MAKELPARAM(NIN_BALLOONUSERCLICK, 1));
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
    for (int i = 0; i < 100 && !test::exists(bin / "record.txt"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string record =
        test::exists(bin / "record.txt") ? test::read_file(bin / "record.txt") : "";
    EXPECT_NE(record.find("kelbrin.exe"), std::string::npos) << record;
    EXPECT_EQ(tray_icon(), nullptr);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

// The Start menu's "Undo the last operation" runs the command in a console of its own, which
// nobody reads: the outcome shows in a balloon.
TEST(TasksNotify, AnUndoInAConsoleOfItsOwnShowsItsOutcomeInABalloon) {
    TempDir home;
    test::isolate_user_folders(home.path);
    PROCESS_INFORMATION process = test::start_tasks({"undo"});
    EXPECT_NE(wait_for(balloon, 30), nullptr);
    ASSERT_EQ(test::wait_for_tasks(process, 120000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    EXPECT_EQ(status, 0u);  // nothing to take back
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

}  // namespace
}  // namespace kelbrin
