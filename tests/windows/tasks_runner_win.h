// Runs the built kelbrin-tasks.exe as a user would, for the Windows tests of the command.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace kelbrin::test {

// The hidden window's class of a command that notifies, and the message that the notification
// area sends it with the balloon's events, as the command gave them when it added its icon.
constexpr const wchar_t* NOTIFY_WINDOW = L"KelbrinTasksNotification";
constexpr UINT ICON_MESSAGE = WM_APP + 1;

// The Windows path of a program built beside the tests (a path of the build host, under Z:).
std::wstring host_path(std::string path);

// kelbrin-tasks.exe of this build.
std::wstring tasks_exe();

// A command line whose arguments CommandLineToArgvW splits back as they were.
std::wstring command_line(const std::wstring& program, const std::vector<std::string>& args);

struct TasksOutcome {
    DWORD status;
    std::string out;  // the bytes of the standard output
    std::string err;
};

// Runs the program (kelbrin-tasks.exe unless another is named) to its end, in the working
// folder `cwd` when one is given, its standard output and error into files. A balloon that it
// shows ends at once, as at its timeout (see wait_for_tasks).
TasksOutcome run_tasks(const std::vector<std::string>& args, const std::string& cwd = "",
                       const std::wstring& program = tasks_exe());

// Waits up to `milliseconds` (INFINITE: to its end) for a program started by start_tasks, and
// tells each notification window of it that its balloon has timed out, as Windows does at the
// balloon's end and Wine's notification area never does: a command that notifies (undo without
// a console does) would else wait out its own bound of a minute. WAIT_OBJECT_0 once it ended.
DWORD wait_for_tasks(const PROCESS_INFORMATION& process, DWORD milliseconds);

// Starts the program without waiting; the caller closes the handles.
PROCESS_INFORMATION start_tasks(const std::vector<std::string>& args,
                                const std::wstring& program = tasks_exe());

}  // namespace kelbrin::test
