// kelbrin-tasks.exe listing a share that stalls (slowfs mapped to a drive letter, its process
// stopped on the Linux side while a listing is out), interrupted from its console as a user does:
// it stops at once with the shell's status of an interrupt, the share untouched. The command
// runs as a real second process in a process group of its own, so that the event reaches it
// alone. (Wine cannot start a program while a drive of its prefix stalls, so the share is slow at
// the start and stalls once the walk has opened a folder on it.)
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "platform/win/win_text.h"
#include "support/slowfs_mount.h"
#include "support/test_support.h"
#include "tasks_runner_win.h"

namespace kelbrin {
namespace {

using test::make_file;
using test::TempDir;

const char* const SERVED[] = {"260101_a.txt",    "p\\260102_b.txt",    "p\\q\\260103_c.txt",
                              "s\\260104_d.txt", "s\\t\\260105_e.txt", "u\\260106_f.txt"};

// Every file below the folder with its content: what a reader of the share sees.
std::vector<std::string> files_with_content(const std::string& folder) {
    std::vector<std::string> files;
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator(test::file_system_path(folder))) {
        if (!entry.is_regular_file()) continue;
        const std::string path = win::narrow(entry.path().wstring());
        files.push_back(path.substr(folder.size()) + "=" + test::read_file(path));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Whether this process has a console (run from a terminal; not under CTest) for the command to
// share.
bool has_console() {
    DWORD processes[1];
    return GetConsoleProcessList(processes, 1) > 0;
}

// kelbrin-tasks.exe in a new process group, on this process's console or, without one, on a
// console of its own that has no window.
PROCESS_INFORMATION start_in_own_group(const std::vector<std::string>& args) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = test::command_line(test::tasks_exe(), args);
    const DWORD console = has_console() ? 0 : CREATE_NO_WINDOW;
    if (!CreateProcessW(test::tasks_exe().c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_PROCESS_GROUP | console, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start kelbrin-tasks.exe: error " << GetLastError();
    }
    return process;
}

// Sends the event to the process's group on its console, as the console sends a key press to
// the processes attached to it; the error of the attempt, 0 when the event went out. (A console
// left is never taken back, so this process joins the command's only when it has none.)
DWORD send_to_group(DWORD event, DWORD group) {
    const bool shared = has_console();
    if (!shared) {
        FreeConsole();
        if (!AttachConsole(group)) return GetLastError();
    }
    DWORD error = GenerateConsoleCtrlEvent(event, group) ? 0 : GetLastError();
    if (!shared) FreeConsole();
    return error;
}

void interrupted_while_the_share_stalls(DWORD event, const char* name) {
    TempDir served;
    for (const char* file : SERVED) make_file(served / file, file);
    const auto before = files_with_content(served.path);
    // Half a second a request: the walk is far from its end when the share stalls.
    test::SlowFsMount share(served.path, {"--delay-us", "500000"});
    if (share.path.empty()) GTEST_SKIP() << share.error;
    PROCESS_INFORMATION tasks = start_in_own_group({"list", "--all", "--folder", share.path});
    ASSERT_NE(tasks.hProcess, nullptr);
    for (int i = 0; i < 300 && share.folders_opened() == 0; ++i) Sleep(50);
    ASSERT_GT(share.folders_opened(), 0u) << "kelbrin-tasks.exe opened no folder on the share";
    share.stall();
    Sleep(500);  // the listing that is out stays with the stopped share

    const DWORD refused = send_to_group(event, tasks.dwProcessId);
    // The end shows at once on the command's first thread: Wine lets the process itself go once
    // the walk's thread is back from the request that the share has taken (the system cannot end
    // a thread inside one), as Linux holds such a process.
    const bool ended = refused == 0 && WaitForSingleObject(tasks.hThread, 3000) == WAIT_OBJECT_0;
    DWORD thread_status = STILL_ACTIVE;
    GetExitCodeThread(tasks.hThread, &thread_status);
    if (!ended) TerminateProcess(tasks.hProcess, 1);
    share.resume();
    const bool gone = WaitForSingleObject(tasks.hProcess, 30000) == WAIT_OBJECT_0;
    DWORD status = STILL_ACTIVE;
    GetExitCodeProcess(tasks.hProcess, &status);
    CloseHandle(tasks.hProcess);
    CloseHandle(tasks.hThread);

    // Wine 8's server sends a console's processes Ctrl+C alone: GenerateConsoleCtrlEvent refuses
    // every other event.
    if (refused != 0 && event != CTRL_C_EVENT) {
        GTEST_SKIP() << "Wine does not deliver " << name << " (GenerateConsoleCtrlEvent: error "
                     << refused << ")";
    }
    ASSERT_EQ(refused, 0u) << "GenerateConsoleCtrlEvent";
    EXPECT_TRUE(ended) << "kelbrin-tasks.exe still ran 3 s after " << name;
    EXPECT_EQ(thread_status, 130u);
    EXPECT_TRUE(gone) << "kelbrin-tasks.exe did not end once the share answered again";
    EXPECT_EQ(status, 130u);
    EXPECT_EQ(files_with_content(served.path), before);
}

// A process group of its own starts with Ctrl+C ignored; a user's Ctrl+C goes to every process
// of the console all the same, and the command does not ignore it.
TEST(TasksOnAStalledShare, CtrlCEndsItAtOnce) {
    interrupted_while_the_share_stalls(CTRL_C_EVENT, "Ctrl+C");
}

TEST(TasksOnAStalledShare, CtrlBreakEndsItAtOnce) {
    interrupted_while_the_share_stalls(CTRL_BREAK_EVENT, "Ctrl+Break");
}

}  // namespace
}  // namespace kelbrin
