// After the real folder dialog (a modal loop of Windows' own) the idle window has no timer left
// that would wake it: Tcl's notifier window, made for the modal loop, gets no WM_TIMER. While
// the dialog is open, Tcl's own timers still run.
#include <windows.h>

#include <atomic>
#include <thread>

#include "app/boxes.h"
#include "settings/folders.h"
#include "support/gui_support.h"
#include "tk/tcl.h"

namespace kelbrin::test {
namespace {

// This thread's window of this class, or nullptr.
HWND thread_window(const wchar_t* class_name) {
    struct Search {
        const wchar_t* class_name;
        HWND found;
    } search{class_name, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (wcscmp(name, s->class_name) != 0) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::atomic<bool> timer_fired{false};

// The process's shown dialog box, or nullptr.
HWND shown_dialog() {
    HWND dialog = nullptr;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (pid != GetCurrentProcessId() || !IsWindowVisible(window) ||
                wcscmp(name, L"#32770") != 0) {
                return TRUE;
            }
            *reinterpret_cast<HWND*>(data) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&dialog));
    return dialog;
}

// Stands in for the person: once the dialog shows (up to 60 s), waits for the Tcl timer (up to
// 10 s) and cancels the dialog. Tells whether the timer fired while the dialog was open.
bool cancel_dialog_once_timer_fired() {
    HWND dialog = nullptr;
    for (int i = 0; i < 1200 && dialog == nullptr; ++i) {
        dialog = shown_dialog();
        if (dialog == nullptr) Sleep(50);
    }
    if (dialog == nullptr) return false;
    for (int i = 0; i < 200 && !timer_fired; ++i) Sleep(50);
    bool fired = timer_fired;
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    return fired;
}

class DialogTimerTest : public GuiTest {};

TEST_F(DialogTimerTest, TimersRunDuringTheFolderDialogAndNoneWakesTheWindowAfter) {
    start();
    tk::create_command("::timer_fired",
                       [](const std::vector<std::string>&) { timer_fired = true; });
    tcl("update; after 300 ::timer_fired");
    bool fired_during_dialog = false;
    std::thread person([&] { fired_during_dialog = cancel_dialog_once_timer_fired(); });
    select_directory();
    person.join();
    EXPECT_TRUE(fired_during_dialog);
    // The window redraws (as the pointer over a button makes it), then waits for events.
    tcl(std::string(entry) + " insert end x; update");
    HWND notifier = thread_window(L"TclNotifier");
    ASSERT_NE(notifier, nullptr) << "the dialog ran no modal loop of Tcl's";
    Sleep(200);
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, notifier, WM_TIMER, WM_TIMER, PM_NOREMOVE));
}

}  // namespace
}  // namespace kelbrin::test
