/*
 * Runs a child program with its output and errors joined in one pipe, drains that pipe to its end,
 * then collects the exit code.
 */
#include "win_test_support.h"

#include <windows.h>

#include <stdexcept>

#include "platform/win/win_text.h"

namespace kelbrin::test {

RunResult run(const std::string& command_line) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("pipe");
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = write_end;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets a mutable buffer.
    std::wstring line = win::wide(command_line);
    bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                  nullptr, nullptr, &startup, &process);
    // While this copy stays open, the read loop below would block forever instead of seeing the
    // pipe end.
    CloseHandle(write_end);
    if (!started) {
        CloseHandle(read_end);
        throw std::runtime_error("cannot start: " + command_line);
    }
    RunResult result{0, ""};
    char buffer[4096];
    DWORD n = 0;
    // Reading comes before the wait, since a child that fills the pipe blocks until someone reads.
    while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        result.output.append(buffer, n);
    }
    CloseHandle(read_end);
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &result.exit_code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return result;
}

}  // namespace kelbrin::test
