/*
 * Runs a share script through bash, waits for it to end and returns the text it left in its reply
 * file. A failed start and a missing reply both give an empty string; the script's exit status is
 * not looked at.
 */
#include "support/share_side.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"

extern char** environ;

namespace kelbrin::test {

std::string side_path(const std::string& path) {
    return path;
}

std::string ask_share_side(const std::string& script, const std::string& replies,
                           const std::vector<std::string>& args) {
    // Numbers the replies so that a later call in this process cannot read an earlier answer.
    static int asked = 0;
    const std::string reply = replies + "/reply-" + std::to_string(++asked);
    std::vector<std::string> line = {"/bin/bash", script, reply};
    line.insert(line.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : line) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The script reads end of file at once instead of taking the test's own input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return "";
    waitpid(pid, nullptr, 0);
    if (!exists(reply)) return "";
    std::string text = read_file(reply);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace kelbrin::test
