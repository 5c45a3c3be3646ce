// The Linux side of the Windows tests' shares. Wine starts a Linux program but gives no handle
// to wait on, so each command's end is its reply file appearing.
#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/win/win_text.h"
#include "support/share_side.h"
#include "support/test_support.h"

namespace kelbrin::test {
namespace {

// The reply files of one test process, numbered.
std::string next_reply_name() {
    // The process id keeps test processes that share a reply folder apart, the counter the calls
    // within one process.
    static int replies = 0;
    return "reply-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++replies);
}

}  // namespace

std::string side_path(const std::string& path) {
    using Convert = char*(__cdecl*)(const wchar_t*);
    // Looked up once, on the first call. Ordinary Windows has no such function in kernel32, so the
    // pointer is null there and the path comes out empty.
    static const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!convert) return "";
    char* converted = convert(win::wide(path).c_str());
    if (!converted) return "";
    std::string result(converted);
    // Wine allocates the string on the process heap and leaves it to the caller, so it is freed
    // here, after the copy into result.
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

std::string ask_share_side(const std::string& script, const std::string& replies,
                           const std::vector<std::string>& args) {
    const std::string name = next_reply_name();
    // The same reply file is named twice: here by its Linux path for the script, below by its
    // Windows path for the wait. The quotes keep paths with blanks as one argument.
    std::string line = "/bin/bash \"" + script + "\" \"" + side_path(replies) + "/" + name + "\"";
    for (const std::string& arg : args) line += " \"" + arg + "\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets a buffer of its own.
    std::wstring command = win::wide(line);
    if (!CreateProcessW(L"Z:\\bin\\bash", command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
        return "";
    }
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
    const std::string reply = replies + "\\" + name;
    // 3000 tries of 10 ms make the 30 s bound.
    for (int tries = 0; tries < 3000 && !exists(reply); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!exists(reply)) return "";
    std::string text = read_file(reply);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace kelbrin::test
