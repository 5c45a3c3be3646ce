#include <windows.h>

#include <cstdio>

#include "platform/apart.h"

namespace kelbrin {
namespace {

BOOL WINAPI end_on_control(DWORD event) {
    const UINT status = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 143;
    TerminateProcess(GetCurrentProcess(), status);
    return TRUE;
}

}  // namespace

int run_apart(const std::function<int()>& work) {
    // A process started in a group of its own (start /b, many launchers) begins with Ctrl+C
    // ignored; the user's Ctrl+C reaches every process of the console, and ends this one too,
    // as SIGINT does on Linux whatever the parent ignored.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(end_on_control, TRUE);
    const int status = work();
    // Threads of `work` may still wait on a share: the process ends without waiting for them.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    return status;
}

}  // namespace kelbrin
