/*
 * Runs work in a forked child and returns its status as soon as the child reports it, without
 * waiting for the child to exit. The child sends one byte through a pipe, which the parent polls
 * together with a signalfd for SIGINT and SIGTERM. A signal kills the child; a pipe that closes
 * without a byte leads to the child's wait status instead. If the signal mask, signalfd, pipe or
 * fork fails, the work runs in this process.
 */
#include "platform/apart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kelbrin {
namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

[[noreturn]] void end_child(int status, int status_pipe) {
    // Flushed before the redirect, or buffered output would end in /dev/null; _exit flushes
    // nothing.
    std::fflush(nullptr);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    // Only the low eight bits pass, as in an exit status: 256 arrives as 0.
    auto byte = static_cast<unsigned char>(status);
    while (::write(status_pipe, &byte, 1) < 0 && errno == EINTR) {
    }
    ::_exit(status);
}

// The status of a child that ended without handing it over (a crash): as a shell shows it.
int status_of_ended(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    // SIGSEGV (11) gives 139.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int run_apart(const std::function<int()>& work) {
    sigset_t ending, before;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    // Blocked before the child exists, so that no signal finds this process without its reader.
    if (::sigprocmask(SIG_BLOCK, &ending, &before) != 0) return work();
    Fd signals{::signalfd(-1, &ending, SFD_CLOEXEC)};
    int status_pipe[2];
    if (signals.fd < 0 || ::pipe2(status_pipe, O_CLOEXEC) != 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        return work();
    }
    Fd reader{status_pipe[0]};
    const pid_t child = ::fork();
    if (child == 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        end_child(work(), status_pipe[1]);
    }
    ::close(status_pipe[1]);
    if (child < 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        return work();
    }
    for (;;) {
        pollfd waits[] = {{reader.fd, POLLIN, 0}, {signals.fd, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) continue;
        // Looked at before the pipe, so a signal wins over a status that is ready too: SIGTERM
        // (15) gives 143.
        if (waits[1].revents != 0) {
            signalfd_siginfo info{};
            if (::read(signals.fd, &info, sizeof info) != sizeof info) continue;
            ::kill(child, SIGKILL);
            return 128 + static_cast<int>(info.ssi_signo);
        }
        unsigned char byte = 0;
        ssize_t got = ::read(reader.fd, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got == 1) {
            ::waitpid(child, nullptr, WNOHANG);
            return byte;
        }
        // A read of 0 means no write end is left, which needs the parent's own copy closed after
        // the fork.
        return status_of_ended(child);
    }
}

}  // namespace kelbrin
