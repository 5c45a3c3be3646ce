/*
 * Starts the program with a changed PATH, then polls the desktop's top-level windows until one
 * belongs to the new process id. The caller keeps the returned handles and passes them to the
 * ending function, which also accepts a start that failed, since its process handle is still null.
 */
#include "window_program.h"

#include <string>

#include "tasks_runner_win.h"

namespace kelbrin::test {
namespace {

// Carries the process id in and the window out through the single LPARAM that EnumWindows hands
// its callback.
struct Search {
    DWORD pid;
    HWND found;
};

// The shown top-level window of the process, or nullptr.
HWND shown_window_of(DWORD pid) {
    Search search{pid, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner_pid = 0;
            GetWindowThreadProcessId(window, &owner_pid);
            if (owner_pid != s->pid || !IsWindowVisible(window) ||
                GetWindow(window, GW_OWNER) != nullptr) {
                return TRUE;
            }
            // Returning FALSE stops the enumeration, so the first match stays.
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

WindowProgram start_window_program() {
    // It finds Tcl/Tk's DLLs where the test program has them.
    wchar_t self[32768], search[32768];
    DWORD n = GetModuleFileNameW(nullptr, self, 32768);
    std::wstring folder(self, n);
    folder.erase(folder.find_last_of(L'\\'));
    DWORD m = GetEnvironmentVariableW(L"PATH", search, 32768);
    // This changes the test process's own PATH, which the child inherits; the change stays after
    // the call.
    SetEnvironmentVariableW(L"PATH", (folder + L";" + std::wstring(search, m)).c_str());
    std::wstring exe = host_path(KELBRIN_EXE);
    // CreateProcessW may write to its command line, hence a mutable string.
    std::wstring command = L"\"" + exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    WindowProgram program;
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &program.process)) {
        return program;
    }
    for (int i = 0; i < 600 && program.window == nullptr; ++i) {
        // A program that has already ended stops the wait early, with `window` still null.
        if (WaitForSingleObject(program.process.hProcess, 0) != WAIT_TIMEOUT) break;
        program.window = shown_window_of(program.process.dwProcessId);
        if (program.window == nullptr) Sleep(100);
    }
    return program;
}

void end_window_program(WindowProgram& program) {
    if (program.process.hProcess == nullptr) return;
    if (WaitForSingleObject(program.process.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(program.process.hProcess, 1);
    }
    CloseHandle(program.process.hProcess);
    CloseHandle(program.process.hThread);
    // The cleared handle makes a second call return at once.
    program.process = {};
}

}  // namespace kelbrin::test
