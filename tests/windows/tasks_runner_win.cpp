/*
 * Starts a command as a child process and, in run_tasks, returns its exit status and what it
 * wrote. The arguments are quoted one by one and joined into the single line that CreateProcessW
 * takes. Output goes to files instead of pipes, so a child that writes much cannot block on a full
 * pipe while the parent waits. The wait alternates between short waits on the process and timeout
 * messages to its notification windows.
 */
#include "tasks_runner_win.h"

#include <shellapi.h>

#include <algorithm>
#include <stdexcept>

#include "platform/win/win_text.h"
#include "support/test_support.h"

namespace kelbrin::test {
namespace {

// One argument as the C runtime's splitting reads it: in quotes, with the backslashes before a
// quote (or the closing one) doubled.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: one backslash and a quote become three
        // backslashes and a quote, while one before a letter stays single.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // The closing quote comes next: without the doubling, an argument ending in a backslash would
    // escape it and run into the following argument.
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

HANDLE inheritable_file(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileW(win::wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make " + path);
    return file;
}

BOOL CALLBACK post_balloon_timeout(HWND window, LPARAM process) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t type[64];
    // EnumWindows passes the top-level windows of other processes too, so both owner and class
    // must match.
    if (owner == static_cast<DWORD>(process) && GetClassNameW(window, type, 64) &&
        lstrcmpW(type, NOTIFY_WINDOW) == 0) {
        PostMessageW(window, ICON_MESSAGE, 0, MAKELPARAM(NIN_BALLOONTIMEOUT, 1));
    }
    return TRUE;
}

// The message goes as Windows sends it (see wait_for_tasks); one that arrives before the icon
// is up is not taken, and the next is.
void end_balloons_of(DWORD process) {
    EnumWindows(post_balloon_timeout, static_cast<LPARAM>(process));
}

}  // namespace

std::wstring host_path(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    // An absolute path is needed: /build/a.exe becomes Z:\build\a.exe.
    return L"Z:" + win::wide(path);
}

std::wstring tasks_exe() {
    return host_path(KELBRIN_TASKS_EXE);
}

std::wstring command_line(const std::wstring& program, const std::vector<std::string>& args) {
    std::wstring line = quoted(program);
    for (const auto& arg : args) line += L" " + quoted(win::wide(arg));
    return line;
}

TasksOutcome run_tasks(const std::vector<std::string>& args, const std::string& cwd,
                       const std::wstring& program) {
    TempDir streams;
    HANDLE out = inheritable_file(streams / "out");
    HANDLE err = inheritable_file(streams / "err");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it needs a modifiable buffer.
    std::wstring line = command_line(program, args);
    std::wstring folder = win::wide(cwd);
    bool started =
        CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                       nullptr, cwd.empty() ? nullptr : folder.c_str(), &startup, &process);
    // The child holds its own inherited handles; closing these before the check covers a failed
    // start too.
    CloseHandle(out);
    CloseHandle(err);
    if (!started) throw std::runtime_error("cannot start kelbrin-tasks.exe");
    wait_for_tasks(process, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return {status, read_file(streams / "out"), read_file(streams / "err")};
}

DWORD wait_for_tasks(const PROCESS_INFORMATION& process, DWORD milliseconds) {
    // Unused for INFINITE, which the loop tests separately.
    const ULONGLONG end = GetTickCount64() + milliseconds;
    // The limit is checked only between 200 ms waits: a limit of 500 returns after about 600.
    while (WaitForSingleObject(process.hProcess, 200) == WAIT_TIMEOUT) {
        if (milliseconds != INFINITE && GetTickCount64() >= end) return WAIT_TIMEOUT;
        end_balloons_of(process.dwProcessId);
    }
    return WAIT_OBJECT_0;
}

PROCESS_INFORMATION start_tasks(const std::vector<std::string>& args, const std::wstring& program) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = command_line(program, args);
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
        throw std::runtime_error("cannot start kelbrin-tasks.exe");
    }
    return process;
}

}  // namespace kelbrin::test
