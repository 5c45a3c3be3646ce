// Linux: files replaced atomically through temporary files, the temporary files that killed
// writers left, and the folder lock of writers that take turns.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/files_common.h"
#include "platform/paths.h"
#include "platform/posix/files_internal.h"

namespace kelbrin {

using posix::close_checked;
using posix::fail;
using posix::fail2;
using posix::Fd;
using posix::name_unnamed;
using posix::open_named_temp;
using posix::open_unnamed;
using posix::remove_stale_temps;
using posix::write_all;

namespace {

using Parts = std::span<const std::string_view>;

// Writes the parts in order and flushes them to the disk.
void write_flushed(int fd, Parts parts, const std::string& path) {
    for (std::string_view part : parts) write_all(fd, part.data(), part.size(), path);
    if (::fsync(fd) != 0) fail(errno, path);
}

// The bytes in an unnamed file of the path's folder, given a hidden name beside the path only
// once complete, so that a process killed while writing leaves nothing behind. Gives that name,
// or nullopt where the file system or /proc cannot make or name such a file.
std::optional<std::string> write_unnamed_temp(const std::string& path, Parts parts, mode_t mode) {
    std::string folder = folder_part(path);
    Fd file(open_unnamed(folder));
    if (file.fd < 0) return std::nullopt;
    if (::fchmod(file.fd, mode) != 0) fail(errno, path);
    write_flushed(file.fd, parts, path);
    std::string prefix = temp_name_prefix(::getpid());
    for (int n = 0; n < 1000; ++n) {
        std::string temp = join_path(folder, prefix + std::to_string(n));
        if (name_unnamed(file.fd, temp)) return temp;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// The bytes in a new hidden file beside the path; gives its name.
std::string write_named_temp(const std::string& path, Parts parts, mode_t mode) {
    std::string temp;
    Fd file(open_named_temp(path, temp));
    try {
        if (::fchmod(file.fd, mode) != 0) fail(errno, temp);
        write_flushed(file.fd, parts, temp);
        close_checked(file, temp);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    return temp;
}

// How long ago the file was last written, in whole seconds.
std::chrono::seconds unwritten_for(const struct stat& st) {
    return std::chrono::seconds(std::time(nullptr) - st.st_mtim.tv_sec);
}

// The file that the path's symbolic links lead to (the path itself when it is no link); the
// file need not exist.
std::string through_links(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec))) return at;
        std::string target = std::filesystem::read_symlink(at, ec).string();
        if (ec) fail(ec.value(), at);
        at = target.starts_with('/') ? target : join_path(folder_part(at), target);
    }
    fail(ELOOP, path);
}

// Writes the parts to a temporary file beside the path, then renames it over whatever stands at
// the path (a symbolic link itself, not its target).
void put_in_place(const std::string& path, std::span<const std::string_view> parts, mode_t mode) {
    std::optional<std::string> temp = write_unnamed_temp(path, parts, mode);
    if (!temp) temp = write_named_temp(path, parts, mode);
    if (::rename(temp->c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp->c_str());
        fail2(error, *temp, path);
    }
    remove_stale_temps(folder_part(path), std::chrono::seconds(0));
}

// The lock file of the folder, opened; -1 unless it is the user's own regular file that only the
// user may open (another user holding it open could hold every turn). Never through a link, and
// a FIFO planted there does not block the open.
int open_private_lock(const std::string& folder) {
    std::string path = join_path(folder, ".lock");
    Fd file(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return -1;
    return std::exchange(file.fd, -1);
}

}  // namespace

namespace posix {

int open_unnamed(const std::string& folder) {
    return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

bool name_unnamed(int fd, const std::string& to) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

int open_named_temp(const std::string& path, std::string& temp) {
    temp = join_path(folder_part(path), temp_name_prefix(::getpid()) + "XXXXXX");
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) fail(errno, temp);
    return fd;
}

void remove_stale_temps(const std::string& folder, std::chrono::seconds idle) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        // Most entries are other files: the name alone sets them aside.
        std::string_view name = entry->d_name;
        if (!name.starts_with(TEMP_NAME_START)) continue;
        struct stat st {};
        std::string temp = join_path(folder, name);
        if (::lstat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            is_stale_temp(name, unwritten_for(st), idle)) {
            ::unlink(temp.c_str());
        }
    }
    ::closedir(dir);
}

}  // namespace posix

bool process_runs(unsigned long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

void replace_file_atomically(const std::string& link, std::span<const std::string_view> parts) {
    std::string path = through_links(link);
    struct stat st {};
    bool had_file = ::stat(path.c_str(), &st) == 0;
    if (had_file && !S_ISREG(st.st_mode)) fail_not_regular(path);
    // Only a file we could also write in place may be replaced: keeps a read-only file as is.
    if (had_file && ::access(path.c_str(), W_OK) != 0) fail(errno, path);
    if (had_file && (st.st_mode & 0222) == 0) fail(EACCES, path);
    put_in_place(path, parts, had_file ? (st.st_mode & 07777) : 0600);
}

void replace_own_file_atomically(const std::string& path, const std::string& bytes) {
    std::string_view part = bytes;
    put_in_place(path, std::span(&part, 1), 0600);
}

FolderLock::FolderLock(const std::string& folder, std::chrono::milliseconds bound)
    : fd(open_private_lock(folder)) {
    // flock cannot wait for a while only: tries again, at first soon, then every 20 ms.
    auto until = std::chrono::steady_clock::now() + bound;
    auto pause = std::chrono::milliseconds(1);
    while (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        if (error == EINTR) continue;
        auto now = std::chrono::steady_clock::now();
        if (error != EWOULDBLOCK || now >= until) {
            timed_out = error == EWOULDBLOCK;
            ::close(fd);
            fd = -1;
            return;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, until - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

FolderLock::~FolderLock() {
    if (fd >= 0) ::close(fd);  // closing releases the lock
}

}  // namespace kelbrin
