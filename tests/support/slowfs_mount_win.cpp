// The share of the Windows tests under Wine: support/share_side.sh, started on the Linux side,
// mounts slowfs and maps it to a free drive letter of the prefix. Wine starts a Linux program
// but gives no handle to wait on, so each command's end is its reply file appearing.
#include <windows.h>

#include <cctype>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/win/win_text.h"
#include "support/slowfs_mount.h"

namespace kelbrin::test {
namespace {

// The `index`th figure of slowfs's count file: the requests, then the folders opened.
unsigned long counted(const std::string& file, size_t index) {
    std::istringstream figures(exists(file) ? read_file(file) : "0 0");
    unsigned long figure = 0;
    for (size_t i = 0; i <= index; ++i) figures >> figure;
    return figure;
}

// The Linux path of a Windows path, by Wine's own conversion; empty outside Wine.
std::string linux_path(const std::string& path) {
    using Convert = char*(__cdecl*)(const wchar_t*);
    static const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!convert) return "";
    char* converted = convert(win::wide(path).c_str());
    if (!converted) return "";
    std::string result(converted);
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

// The reply files of one test process, numbered.
std::string next_reply_name() {
    static int replies = 0;
    return "reply-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++replies);
}

// Runs share_side.sh with `args` on the Linux side, its reply going into the folder `replies`,
// and gives the reply without its line end: empty when none came within 30 s.
std::string ask_linux_side(const std::string& replies, const std::vector<std::string>& args) {
    const std::string name = next_reply_name();
    std::string line =
        "/bin/bash \"" KELBRIN_SHARE_SIDE "\" \"" + linux_path(replies) + "/" + name + "\"";
    for (const std::string& arg : args) line += " \"" + arg + "\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring command = win::wide(line);
    if (!CreateProcessW(L"Z:\\bin\\bash", command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
        return "";
    }
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
    const std::string reply = replies + "\\" + name;
    for (int tries = 0; tries < 3000 && !exists(reply); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!exists(reply)) return "";
    std::string text = read_file(reply);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

SlowFsMount::SlowFsMount(const std::string& source, const std::vector<std::string>& options) {
    const std::string source_path = linux_path(source);
    if (source_path.empty() || linux_path(state_.path).empty()) {
        error = "not under Wine: no Linux side to mount a share";
        return;
    }
    std::vector<std::string> args = {"mount", KELBRIN_SLOWFS, source_path, linux_path(state_.path)};
    args.insert(args.end(), options.begin(), options.end());
    mounted_ = true;
    std::string reply = ask_linux_side(state_.path, args);
    if (reply.size() == 4 && reply.starts_with("ok ")) {
        path = std::string(1, static_cast<char>(std::toupper(reply[3]))) + ":\\";
        return;
    }
    error = reply.empty() ? "the Linux side did not answer" : reply.substr(reply.find(' ') + 1);
}

SlowFsMount::~SlowFsMount() {
    // The mount point is outside the state folder: removing that never reaches into the share.
    if (mounted_) ask_linux_side(state_.path, {"unmount", linux_path(state_.path)});
}

void SlowFsMount::kill_daemon() {
    if (ask_linux_side(state_.path, {"kill", linux_path(state_.path)}) != "ok") {
        throw std::runtime_error("the share's process could not be killed");
    }
}

void SlowFsMount::stall() {
    if (ask_linux_side(state_.path, {"stop", linux_path(state_.path)}) != "ok") {
        throw std::runtime_error("the share's process could not be stopped");
    }
}

void SlowFsMount::resume() {
    if (ask_linux_side(state_.path, {"cont", linux_path(state_.path)}) != "ok") {
        throw std::runtime_error("the share's process could not be resumed");
    }
}

unsigned long SlowFsMount::requests() const {
    return counted(state_ / "requests", 0);
}

unsigned long SlowFsMount::folders_opened() const {
    return counted(state_ / "requests", 1);
}

void Links::make(const std::string& target, const std::string& link) {
    const size_t cut = link.find_last_of("\\/");
    std::string at = linux_path(link.substr(0, cut)) + "/" + link.substr(cut + 1);
    TempDir replies;
    if (ask_linux_side(replies.path, {"link", linux_path(target), at}) != "ok") {
        throw std::runtime_error("cannot link " + link);
    }
    made_.push_back(std::move(at));
}

Links::~Links() {
    if (made_.empty()) return;
    std::vector<std::string> args = {"unlink"};
    args.insert(args.end(), made_.begin(), made_.end());
    TempDir replies;
    ask_linux_side(replies.path, args);
}

}  // namespace kelbrin::test
