// Runs the built kelbrin-tasks as a user would, for the tests of the command.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kelbrin::test {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs kelbrin-tasks (the built one, or `program`) with the arguments, extra environment entries
// (NAME=VALUE) added, in the working folder `cwd` when one is given.
inline Outcome run_tasks(const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}, const std::string& cwd = "",
                         const std::string& program = KELBRIN_TASKS) {
    TempDir streams;
    std::string out_path = streams / "out", err_path = streams / "err";
    pid_t child = fork();
    if (child == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto& entry : env) putenv(strdup(entry.c_str()));
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::read_file(out_path),
            test::read_file(err_path)};
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace kelbrin::test
