// Runs the built kelbrin-tasks as a user would, for the tests of the command.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// The tree below `folder` as find(1) prints it: folders by name, files with size, modification
// time to the nanosecond and a digest of the content.
inline std::string tree_of(const std::string& folder) {
    std::string command = "cd '" + folder +
                          "' && find . \\( -type d -printf 'd %p\\n' \\) -o \\( -type f -printf "
                          "'f %p %s %T@ ' -exec md5sum {} \\; \\) | LC_ALL=C sort";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// A task file saved long before the operation, as task files are.
inline void make_old_file(const std::string& path, const std::string& content) {
    make_file(path, content);
    struct timespec times[2] = {{1767225600, 123456789}, {1767225600, 123456789}};  // 2026-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace kelbrin::test
