// Runs the built kelbrin-tasks.exe as a user would, for the Windows tests of the command.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace kelbrin::test {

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
// folder `cwd` when one is given, its standard output and error into files.
TasksOutcome run_tasks(const std::vector<std::string>& args, const std::string& cwd = "",
                       const std::wstring& program = tasks_exe());

// Starts the program without waiting; the caller closes the handles.
PROCESS_INFORMATION start_tasks(const std::vector<std::string>& args,
                                const std::wstring& program = tasks_exe());

}  // namespace kelbrin::test
