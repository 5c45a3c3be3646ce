#include "tasks_runner_win.h"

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
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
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

}  // namespace

std::wstring host_path(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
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
    std::wstring line = command_line(program, args);
    std::wstring folder = win::wide(cwd);
    bool started =
        CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                       nullptr, cwd.empty() ? nullptr : folder.c_str(), &startup, &process);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) throw std::runtime_error("cannot start kelbrin-tasks.exe");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return {status, read_file(streams / "out"), read_file(streams / "err")};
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
