#include "platform/launcher.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/codepage.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kelbrin {
namespace {

constexpr const char* LAUNCHER = "xdg-open";

// In the process that becomes the program: streams to /dev/null (standard error only when not
// `keep_errors`), a session of its own, then the program with the one argument `target` when it
// is not empty. An exec failure goes to `report_fd`.
[[noreturn]] void exec_program(const char* program, const std::string& target, int report_fd,
                               bool keep_errors) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        if (!keep_errors) dup2(null_fd, 2);
    }
    setsid();
    const char* argv[] = {program, target.empty() ? nullptr : target.c_str(), nullptr};
    execvp(program, const_cast<char* const*>(argv));
    int error = errno;
    ssize_t ignored = write(report_fd, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// Forks; the child runs `in_child` with the write end of a close-on-exec pipe, on which an exec
// failure comes back (success closes it). Gives the child's wait status once it has ended.
template <typename Child>
int run_and_wait(const std::string& program, const std::string& target, Child in_child) {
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
        in_child(report[1]);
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
        throw FileError(error, program + ": " + std::strerror(error));
    }
    return status;
}

// Starts the program detached: a child forks it and ends at once, so the program is nobody's to
// wait for.
void start_program_detached(const char* program, const std::string& target) {
    int status = run_and_wait(program, target, [&](int report_fd) {
        pid_t grandchild = fork();
        if (grandchild == 0) exec_program(program, target, report_fd, false);
        _exit(grandchild < 0 ? 1 : 0);
    });
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw FileError(EAGAIN, std::string(program) + ": cannot start");
    }
}

// The text with each CR LF, and each lone CR, made LF.
std::string with_lf_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

// xdg-open takes an argument that begins with "-" for an option of its own.
void refuse_option_text(const std::string& target) {
    if (target.starts_with('-')) {
        throw FileError(EINVAL, "not a path or an address: '" + target + "'");
    }
}

}  // namespace

void open_with_desktop(const std::string& target) {
    refuse_option_text(target);
    start_program_detached(LAUNCHER, target);
}

void open_shortcut_with_desktop(const std::string&, const std::string& target) {
    open_with_desktop(target);
}

void open_shortcut_with_desktop_waiting(const std::string&, const std::string& target) {
    open_with_desktop_waiting(target);
}

void start_detached(const std::string& program) {
    start_program_detached(program.c_str(), "");
}

void open_with_desktop_waiting(const std::string& target) {
    refuse_option_text(target);
    int status = run_and_wait(
        LAUNCHER, target, [&](int report_fd) { exec_program(LAUNCHER, target, report_fd, true); });
    if (WIFSIGNALED(status)) {
        throw FileError(EINTR, std::string(LAUNCHER) + " was ended by signal " +
                                   std::to_string(WTERMSIG(status)));
    }
    if (WEXITSTATUS(status) != 0) {
        throw FileError(EIO, std::string(LAUNCHER) + " failed with exit status " +
                                 std::to_string(WEXITSTATUS(status)));
    }
}

std::string text_file_to_show(const std::string& path, const std::string& copy_name) {
    auto bytes = read_whole_file(path);
    if (!bytes) throw FileError(ENOENT, "No such file or directory: '" + path + "'");
    auto text = cp932_decode(*bytes);
    if (!text) throw FileError(EILSEQ, "not code page 932: '" + path + "'");
    auto cache = user_cache_dir();
    if (!cache) throw FileError(ENOENT, "no cache folder: XDG_CACHE_HOME and HOME are unset");
    std::string folder = own_folder(*cache);
    create_folders(folder);
    std::string copy = join_path(folder, copy_name);
    replace_own_file_atomically(copy, with_lf_line_ends(*text));
    return copy;
}

}  // namespace kelbrin
