/*
 * Gives the tests their surroundings on Linux: temporary folders, a small disk that can be filled,
 * user folders of their own, work done without root's rights and a recorder in place of xdg-open.
 * Much of it acts through the process environment: isolate_user_folders points the variables at a
 * test's root, and the functions that name the log, the journal and the stored value read them
 * afresh on each call. Isolation therefore has to come before the code that uses those files.
 */
#include "support/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/codepage.h"

namespace fs = std::filesystem;

namespace kelbrin::test {
namespace {

// Taken once: tests point TMPDIR into their own folders, which later tests must not use.
std::string base_temp_dir() {
    static const std::string base = fs::temp_directory_path().string();
    return base;
}

// Removes the entry `name` of the folder open as dir_fd with everything below it, by
// descriptors, so that paths longer than PATH_MAX go too.
void remove_at(int dir_fd, const std::string& name) {
    // Without AT_REMOVEDIR this removes anything but a folder, a symbolic link itself included.
    // What fails here is tried as a folder, and O_NOFOLLOW keeps that from entering a link's
    // target.
    if (unlinkat(dir_fd, name.c_str(), 0) == 0) return;
    int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    // Names are collected before anything is removed, since changing a folder while readdir goes
    // through it may make it miss entries.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        std::string n = entry->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    for (const auto& n : names) remove_at(dirfd(dir), n);
    // Also closes `fd`, which the stream took over in fdopendir.
    closedir(dir);
    unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

TempDir::TempDir() : TempDir(Under{base_temp_dir()}) {}

TempDir::TempDir(Under where) {
    std::string pattern = where.parent + "/kelbrin-test-XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

// Wraps a folder that belongs to someone else: the destructor leaves it alone.
TempDir::TempDir(std::string existing) : path(std::move(existing)), owned(false) {}

TempDir::~TempDir() {
    if (!owned) return;
    std::error_code ec;
    // Read-only folders made by a test must not keep it from cleaning up.
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path, ec);
    // The fallback when the removal by path failed, for instance on paths that are too long.
    if (ec) remove_at(AT_FDCWD, path);
}

std::string TempDir::operator/(const std::string& name) const {
    return path + "/" + name;
}

SmallDisk::SmallDisk(size_t bytes) {
    // Done once per process, at the first disk; a failure is remembered too, and later disks
    // report the same error. The mounts then stay out of the system's namespace, because "/" is
    // made private before any tmpfs is mounted.
    static const std::string namespace_error = []() -> std::string {
        if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("making / private: ") + std::strerror(errno);
        }
        return "";
    }();
    if (!namespace_error.empty()) {
        error = "no mount namespace of its own (" + namespace_error + ")";
        return;
    }
    std::string target = under_ / "disk";
    make_dirs(target);
    std::string options = "size=" + std::to_string(bytes);
    if (mount("tmpfs", target.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        error = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
        return;
    }
    // Set only once the mount is there: the destructor unmounts when it is not empty.
    path = target;
}

SmallDisk::~SmallDisk() {
    // A lazy unmount, which works even while files on the disk are open.
    if (!path.empty()) umount2(path.c_str(), MNT_DETACH);
}

void SmallDisk::fill() {
    int fd = open((path + "/.filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create the filler");
    std::string block(4096, '\0');
    // A partial write still counts as progress; the next one then fails and ends the loop.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // Saved before close, which may change errno.
    int error_number = errno;
    close(fd);
    if (error_number != ENOSPC) throw std::runtime_error("the filler stopped short of a full disk");
}

void SmallDisk::unfill() {
    unlink((path + "/.filler").c_str());
}

std::filesystem::path file_system_path(const std::string& path) {
    return path;
}

void set_environment(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
}

void unset_environment(const std::string& name) {
    unsetenv(name.c_str());
}

std::string diagnostic_log_file() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/Kelbrin.log";
}

std::string journal_file() {
    const char* data = std::getenv("XDG_DATA_HOME");
    return std::string(data ? data : "") + "/Ostvale/Kelbrin/logs/Kelbrin.log";
}

namespace {

std::string stored_value_file() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return std::string(config ? config : "") + "/Ostvale/Kelbrin/value";
}

}  // namespace

// Creates the folder first, as write_file does not.
void write_stored_value(const std::string& text) {
    std::string path = stored_value_file();
    make_dirs(fs::path(path).parent_path());
    write_file(path, text);
}

// A missing file and an empty one both give "".
std::string stored_value() {
    std::string path = stored_value_file();
    return exists(path) ? read_file(path) : "";
}

// The variables hold for the whole process and the programs it starts, and nothing here puts them
// back.
void isolate_user_folders(const std::string& root) {
    for (const char* sub : {"tmp", "config", "data", "cache", "home"}) make_dirs(root + "/" + sub);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("HOME", (root + "/home").c_str(), 1);
}

// Runs `work` in a forked child and brings its string back through a pipe. Changes `work` makes in
// memory are lost with the child. Gives nullopt when the fork, the switch of user or the child's
// write fails.
std::optional<std::string> run_unprivileged(const std::function<std::string()>& work) {
    constexpr int cannot_switch = 77;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return std::nullopt;
    pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        close(pipe_fds[0]);
        // The order matters: after setuid the process no longer has the right to change its
        // groups. A process that is not root runs `work` as it is.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(cannot_switch);
        }
        std::string out = work();
        bool written = ::write(pipe_fds[1], out.data(), out.size()) == ssize_t(out.size());
        // _exit skips the exit handlers and static destructors copied from the parent, which could
        // otherwise clean up what the parent still uses.
        _exit(written ? 0 : 1);
    }
    // Without this the read below would never see the end of the pipe.
    close(pipe_fds[1]);
    std::string out;
    char buffer[4096];
    // Read to the end before waitpid: a child with more output than the pipe holds would block in
    // write and never exit.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

// Puts a script named xdg-open first in PATH. It records the number of arguments, then each on its
// own line: a call with "/a b" gives "1" and "/a b". The script quotes the record's path in single
// quotes, so `folder` must not contain one.
LauncherStandIn::LauncherStandIn(const std::string& folder) : record_(folder + "/launched") {
    make_dirs(folder);
    std::string script = folder + "/xdg-open";
    // Written aside, then renamed: the reader never sees half a record.
    write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record_ + ".part' && mv '" +
                           record_ + ".part' '" + record_ + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    setenv("PATH", (folder + ":" + old_path_).c_str(), 1);
}

LauncherStandIn::~LauncherStandIn() {
    setenv("PATH", old_path_.c_str(), 1);
}

// The arguments without the count; empty when no launch came in time.
std::vector<std::string> LauncherStandIn::next_launch() {
    std::vector<std::string> lines = next_launch_counted();
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

// Answers at once and leaves the record for next_launch.
bool LauncherStandIn::launched() const {
    return exists(record_);
}

// Waits up to 30 s (3000 times 10 ms), then removes the record so that the next call waits for a
// new launch. The count tells apart what the lines cannot: one argument "a\nb" gives "1", "a",
// "b", two arguments give "2", "a", "b".
std::vector<std::string> LauncherStandIn::next_launch_counted() {
    for (int i = 0; i < 3000 && !exists(record_); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!exists(record_)) return {};
    std::string text = read_file(record_);
    fs::remove(record_);
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        out.push_back(text.substr(start, end - start));
    }
    return out;
}

// The entries of /proc/PID/fd are links to the open files, with absolute paths, so `folder` must
// be absolute too. The added "/" keeps "/t/a" from matching "/t/ab". A process that is gone gives
// false.
bool has_file_open_in(int pid, const std::string& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::string target = fs::read_symlink(e.path(), ec);
        if (!ec && target.starts_with(folder + "/")) return true;
    }
    return false;
}

// One entry per thread of this process, the caller included.
size_t thread_count() {
    size_t threads = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++threads;
    return threads;
}

}  // namespace kelbrin::test
