#include "platform/launcher.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace kelbrin {
namespace {

constexpr const char* LAUNCHER = "xdg-open";

// In the grandchild: streams to /dev/null, a session of its own, then the launcher.
[[noreturn]] void exec_launcher(const std::string& target, int report_fd) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
    }
    setsid();
    const char* argv[] = {LAUNCHER, target.c_str(), nullptr};
    execvp(LAUNCHER, const_cast<char* const*>(argv));
    int error = errno;
    ssize_t ignored = write(report_fd, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

}  // namespace

void open_with_desktop(const std::string& target) {
    // The launcher's exec failure comes back through a close-on-exec pipe; success closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) throw FileError(errno, "pipe: " + target);
    pid_t child = fork();
    if (child < 0) {
        int error = errno;
        close(report[0]);
        close(report[1]);
        throw FileError(error, "fork: " + target);
    }
    if (child == 0) {
        close(report[0]);
        pid_t grandchild = fork();
        if (grandchild == 0) exec_launcher(target, report[1]);
        _exit(grandchild < 0 ? 1 : 0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        throw FileError(error, std::string(LAUNCHER) + ": " + std::strerror(error));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw FileError(EAGAIN, std::string(LAUNCHER) + ": cannot start");
    }
}

}  // namespace kelbrin
