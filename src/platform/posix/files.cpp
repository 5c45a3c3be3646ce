#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files_common.h"
#include "platform/paths.h"

namespace kelbrin {
namespace {

[[noreturn]] void fail(int error_number, const std::string& path) {
    throw FileError(error_number, std::string(std::strerror(error_number)) + ": '" + path + "'");
}

[[noreturn]] void fail2(int error_number, const std::string& from, const std::string& to) {
    throw FileError(error_number,
                    std::string(std::strerror(error_number)) + ": '" + from + "' -> '" + to + "'");
}

struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens without blocking (a FIFO without writer, a device) and refuses anything but a regular
// file; gives -1 when nothing is at the path. `flags` adds to O_NONBLOCK | O_CLOEXEC.
int open_regular(const std::string& path, int flags, mode_t mode = 0) {
    Fd file(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode));
    if (file.fd < 0) {
        if (errno == ENOENT) return -1;
        fail(errno, path);
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) fail(errno, path);
    if (!S_ISREG(st.st_mode)) fail_not_regular(path);
    int fd = file.fd;
    file.fd = -1;
    return fd;
}

// As open_regular, and only the user's own file: one that another user left in a shared
// folder is neither read nor written.
int open_own_regular(const std::string& path, int flags, mode_t mode = 0) {
    Fd file(open_regular(path, flags | O_NOFOLLOW, mode));
    struct stat st {};
    if (file.fd >= 0 && (::fstat(file.fd, &st) != 0 || st.st_uid != ::geteuid())) {
        fail(EACCES, path);
    }
    int fd = file.fd;
    file.fd = -1;
    return fd;
}

void write_all(int fd, const char* data, size_t size, const std::string& path) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, path);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Up to `size` bytes, as many as one read gives; 0 at the end of the file.
size_t read_some(int fd, char* data, size_t size, const std::string& path) {
    for (;;) {
        ssize_t n = ::read(fd, data, size);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) fail(errno, path);
    }
}

// Hands the rest of the file to `take` in pieces of up to 64 KB, in constant memory.
void read_pieces(int fd, const std::string& path,
                 const std::function<void(std::string_view)>& take) {
    char buffer[1 << 16];
    while (size_t n = read_some(fd, buffer, sizeof buffer, path)) {
        take(std::string_view(buffer, n));
    }
}

void close_checked(Fd& file, const std::string& path) {
    int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) fail(errno, path);
}

// Cuts off the `written` bytes that a short append left at the end, so that no torn line stays;
// leaves the file alone when another writer has appended since.
void take_back_append(int fd, ssize_t written) {
    off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat st {};
    if (end < written || ::fstat(fd, &st) != 0 || st.st_size != end) return;
    // Should the cut itself fail, the caller still drops the line; nothing more can be done.
    if (::ftruncate(fd, end - written) != 0) return;
}

using Parts = std::span<const std::string_view>;

// Writes the parts in order and flushes them to the disk.
void write_flushed(int fd, Parts parts, const std::string& path) {
    for (std::string_view part : parts) write_all(fd, part.data(), part.size(), path);
    if (::fsync(fd) != 0) fail(errno, path);
}

// An unnamed file in the folder, open for writing; -1 where the file system has none.
int open_unnamed(const std::string& folder) {
    return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

// Gives the unnamed file the name `to`, refusing an existing one; false (errno set) on failure.
bool name_unnamed(int fd, const std::string& to) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0;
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

// A new temporary file beside the path, open for writing; gives its name through `temp`.
int open_named_temp(const std::string& path, std::string& temp) {
    temp = join_path(folder_part(path), temp_name_prefix(::getpid()) + "XXXXXX");
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) fail(errno, temp);
    return fd;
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

// True when the temporary file's writer no longer runs here and nobody wrote the file for
// `idle`: a writer on another machine of a share has a process number that means nothing here,
// but keeps its file written.
bool is_stale_temp(std::string_view entry, const struct stat& st, std::chrono::seconds idle) {
    auto writer = temp_name_writer(entry);
    if (!writer || (::kill(static_cast<pid_t>(*writer), 0) == 0 || errno != ESRCH)) return false;
    return std::time(nullptr) - st.st_mtim.tv_sec >= idle.count();
}

// Removes the temporary files that writers killed before their rename left in the folder.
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
            is_stale_temp(name, st, idle)) {
            ::unlink(temp.c_str());
        }
    }
    ::closedir(dir);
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

int rename_noreplace_syscall(const char* from, const char* to) {
    return static_cast<int>(
        ::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
}

// Opens a copy's source without blocking; refuses a folder (EISDIR) and anything else that is
// not a regular file, which could block or never end (a FIFO, /dev/zero).
int open_source(const std::string& from) {
    Fd source(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (source.fd < 0) fail(errno, from);
    struct stat st {};
    if (::fstat(source.fd, &st) != 0) fail(errno, from);
    if (S_ISDIR(st.st_mode)) fail(EISDIR, from);
    if (!S_ISREG(st.st_mode)) fail_not_regular(from);
    int fd = source.fd;
    source.fd = -1;
    return fd;
}

// How long a copy's temporary file must have gone unwritten before another copy into its folder
// takes it for one that a killed writer left.
constexpr std::chrono::seconds STALE_COPY_IDLE = std::chrono::hours(1);

// A new file being written: unnamed in the target's folder where the file system allows,
// else under a hidden name beside the target. It takes the target's name only when complete.
struct PendingFile {
    explicit PendingFile(const std::string& to) : file(open_unnamed(folder_part(to))) {
        if (file.fd >= 0) return;
        // Only a file system without unnamed files takes the hidden name; other failures stay.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) fail(errno, to);
        file.fd = open_named_temp(to, temp);
    }
    ~PendingFile() {
        if (!temp.empty()) ::unlink(temp.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Gives the complete file the name `to`, refusing an existing one (EEXIST).
    void publish(const std::string& to) {
        bool named =
            temp.empty() ? name_unnamed(file.fd, to) : ::link(temp.c_str(), to.c_str()) == 0;
        if (!named) fail(errno, to);
    }
    Fd file;
    std::string temp;  // empty for an unnamed file
};

// True when both are the same file with the same size and times of change.
bool same_version(const struct stat& a, const struct stat& b) {
    auto same_time = [](const timespec& x, const timespec& y) {
        return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
    };
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           same_time(a.st_mtim, b.st_mtim) && same_time(a.st_ctim, b.st_ctim);
}

// Another program may have saved a new version while the file was copied (in place, or written
// beside and renamed over): the open file must be unchanged and its name still lead to it.
void check_unchanged(int source, const std::string& from, const struct stat& copied,
                     const std::string& to) {
    struct stat now {};
    struct stat at_name {};
    if (::fstat(source, &now) != 0 || ::stat(from.c_str(), &at_name) != 0 ||
        !same_version(copied, now) || !same_version(copied, at_name)) {
        throw FileError(EAGAIN, "Changed while it was copied: '" + from + "' -> '" + to + "'");
    }
}

// Copies the open regular file to the new file `to` (see copy_file_exclusive); gives the
// source's status as it was when the copy began, and through `copy` the copy's identity.
struct stat copy_open_file(int source, const std::string& from, const std::string& to,
                           bool keep_mtime, struct stat* copy = nullptr) {
    struct stat st {};
    if (::fstat(source, &st) != 0) fail(errno, from);
    // Refused before the content is copied; the naming at the end refuses one that appears later.
    if (path_exists(to)) fail(EEXIST, to);
    PendingFile target(to);
    read_pieces(source, from, [&](std::string_view piece) {
        write_all(target.file.fd, piece.data(), piece.size(), to);
    });
    if (::fchmod(target.file.fd, st.st_mode & 07777) != 0) fail(errno, to);
    if (keep_mtime) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(target.file.fd, times) != 0) fail(errno, to);
    }
    if (::fsync(target.file.fd) != 0) fail(errno, to);
    // A torn copy never gets the name: the pending file goes with `target`.
    check_unchanged(source, from, st, to);
    target.publish(to);
    if (copy != nullptr && ::fstat(target.file.fd, copy) != 0) fail(errno, to);
    remove_stale_temps(folder_part(to), STALE_COPY_IDLE);
    return st;
}

// Makes the link anew on the other file system (refusing an existing name), then deletes the old.
void move_link_across(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::string target = std::filesystem::read_symlink(from, ec).string();
    if (ec) fail(ec.value(), from);
    if (::symlink(target.c_str(), to.c_str()) != 0) fail(errno, to);
    if (::unlink(from.c_str()) != 0) fail(errno, from);
}

[[noreturn]] void fail_link(const std::string& path) {
    throw FileError(ELOOP, "A symbolic link, which is never followed: '" + path + "'");
}

// The levels of a filing folder, each held open from the one above it: a level that another
// program swaps for a link meanwhile is not reached through the link. The levels this made are
// taken back unless kept.
struct FolderChain {
    struct Level {
        int fd;
        std::string name;
        bool made;
    };
    int base = -1;
    std::vector<Level> levels;
    bool keep = false;
    ~FolderChain() {
        for (size_t i = levels.size(); i-- > 0;) {
            ::close(levels[i].fd);
            int parent = i == 0 ? base : levels[i - 1].fd;
            if (!keep && levels[i].made) ::unlinkat(parent, levels[i].name.c_str(), AT_REMOVEDIR);
        }
        if (base >= 0) ::close(base);
    }
    int last() const { return levels.empty() ? base : levels.back().fd; }
};

// Opens the level `name` of the chain's innermost folder, making it when missing; never follows
// a link there.
void open_level(FolderChain& chain, const std::string& name, const std::string& path) {
    bool made = ::mkdirat(chain.last(), name.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) fail(errno, path);
    int fd = ::openat(chain.last(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        if (made) ::unlinkat(chain.last(), name.c_str(), AT_REMOVEDIR);
        struct stat st {};
        if (::fstatat(chain.last(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
            fail_link(path);
        }
        fail(error, path);
    }
    chain.levels.push_back({fd, name, made});
}

}  // namespace

bool path_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool path_exists_checked(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    fail(errno, path);
}

bool is_symbolic_link(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<FileIdentity> file_identity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<std::string> resolved_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

std::optional<std::string> folder_listing_error(const std::string& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) return std::strerror(errno);
    // Opening can succeed where listing fails (a folder of an unreachable mount).
    char entries[4096];
    if (::syscall(SYS_getdents64, dir.fd, entries, sizeof entries) < 0) return std::strerror(errno);
    return std::nullopt;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists_through_links(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> read_whole_file(const std::string& path, bool no_follow) {
    Fd file(open_regular(path, O_RDONLY | (no_follow ? O_NOFOLLOW : 0)));
    if (file.fd < 0) return std::nullopt;
    // Read straight into a string sized from the file's length, one byte over so that the end
    // shows without growing it. A file that grows meanwhile is still read to its end.
    struct stat st {};
    bool sized = ::fstat(file.fd, &st) == 0 && st.st_size > 0;
    size_t size = sized ? static_cast<size_t>(st.st_size) + 1 : 65536;
    std::string out;
    out.reserve(size + READ_SPARE);
    out.resize(size);
    size_t used = 0;
    for (;;) {
        if (used == out.size()) out.resize(out.size() * 2);
        size_t n = read_some(file.fd, out.data() + used, out.size() - used, path);
        if (n == 0) break;
        used += n;
    }
    out.resize(used);
    return out;
}

std::optional<std::string> read_small_file(const std::string& path, size_t limit) {
    Fd file(open_regular(path, O_RDONLY));
    if (file.fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) fail(errno, path);
    if (static_cast<uintmax_t>(st.st_size) > limit) fail(EFBIG, path);
    std::string out(limit + 1, '\0');
    size_t used = 0;
    while (used < out.size()) {
        size_t n = read_some(file.fd, out.data() + used, out.size() - used, path);
        if (n == 0) break;
        used += n;
    }
    if (used > limit) fail(EFBIG, path);
    out.resize(used);
    return out;
}

bool read_own_file_in_pieces(const std::string& path,
                             const std::function<void(std::string_view)>& take) {
    Fd file(open_own_regular(path, O_RDONLY));
    if (file.fd < 0) return false;
    read_pieces(file.fd, path, take);
    return true;
}

void append_to_file(const std::string& path, const std::string& bytes) {
    Fd file(open_own_regular(path, O_WRONLY | O_APPEND | O_CREAT, 0600));
    if (file.fd < 0) fail(ENOENT, path);
    ssize_t n = ::write(file.fd, bytes.data(), bytes.size());
    if (n < 0) fail(errno, path);
    if (static_cast<size_t>(n) != bytes.size()) {
        take_back_append(file.fd, n);
        fail(ENOSPC, path);
    }
    close_checked(file, path);
}

FileBytes::~FileBytes() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
}

std::optional<FileBytes> read_file_bytes(const std::string& path) {
    Fd file(open_regular(path, O_RDONLY));
    if (file.fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) fail(errno, path);
    // Pages come in one go (MAP_POPULATE) and already zeroed: no fault per page, no clearing.
    // A file that grows past the spare room meanwhile is refused rather than read in part.
    size_t capacity = static_cast<size_t>(st.st_size) + READ_SPARE;
    void* memory = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) fail(errno, path);
    FileBytes out(static_cast<char*>(memory), capacity);
    for (;;) {
        size_t n = read_some(file.fd, out.data_ + out.size_, out.capacity_ - out.size_, path);
        if (n == 0) return out;
        out.size_ += n;
        if (out.size_ == out.capacity_) fail(EFBIG, path);
    }
}

namespace {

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

}  // namespace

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

void write_new_file(const std::string& path, const std::string& bytes, unsigned mode) {
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (file.fd < 0) fail(errno, path);
    try {
        write_all(file.fd, bytes.data(), bytes.size(), path);
        close_checked(file, path);
    } catch (...) {
        ::unlink(path.c_str());
        throw;
    }
}

namespace {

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

std::time_t modification_time(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail(errno, path);
    return st.st_mtime;
}

void create_folders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) fail(ec.value(), path);
}

void remove_empty_folder(const std::string& path) noexcept {
    ::rmdir(path.c_str());
}

void rename_no_replace(const std::string& from, const std::string& to) {
    if (rename_noreplace_syscall(from.c_str(), to.c_str()) == 0) return;
    int error = errno;
    if (error != EINVAL && error != ENOSYS) fail2(error, from, to);
    // The file system lacks RENAME_NOREPLACE: link() refuses an existing target just the same.
    if (::link(from.c_str(), to.c_str()) != 0) fail2(errno, from, to);
    if (::unlink(from.c_str()) != 0) {
        error = errno;
        ::unlink(to.c_str());
        fail(error, from);
    }
}

std::string rename_into_subfolder(const std::string& from, std::span<const std::string> below) {
    std::string folder = folder_part(from);
    FolderChain chain;
    chain.base = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (chain.base < 0) fail(errno, folder);
    for (const std::string& level : below) {
        folder = join_path(folder, level);
        open_level(chain, level, folder);
    }
    std::string name = file_name(from);
    std::string to = join_path(folder, name);
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), chain.last(), name.c_str(),
                  RENAME_NOREPLACE) != 0) {
        int error = errno;
        if (error != EINVAL && error != ENOSYS) fail2(error, from, to);
        // The file system lacks RENAME_NOREPLACE: link() refuses an existing target just the same.
        if (::linkat(AT_FDCWD, from.c_str(), chain.last(), name.c_str(), 0) != 0) {
            fail2(errno, from, to);
        }
        if (::unlink(from.c_str()) != 0) {
            error = errno;
            ::unlinkat(chain.last(), name.c_str(), 0);
            fail(error, from);
        }
    }
    chain.keep = true;
    return to;
}

void rename_replacing(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) fail2(errno, from, to);
}

void copy_file_exclusive(const std::string& from, const std::string& to, bool keep_mtime) {
    Fd source(open_source(from));
    copy_open_file(source.fd, from, to, keep_mtime);
}

void move_file_no_replace(const std::string& from, const std::string& to) {
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) fail(errno, from);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
        fail_not_regular(from);
    }
    if (rename_noreplace_syscall(from.c_str(), to.c_str()) == 0) return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        rename_no_replace(from, to);
        return;
    }
    if (error != EXDEV) fail2(error, from, to);
    if (S_ISLNK(st.st_mode)) {
        move_link_across(from, to);
        return;
    }
    Fd source(open_source(from));
    struct stat copy {};
    struct stat copied = copy_open_file(source.fd, from, to, true, &copy);
    // A source that stays takes its copy back: a file is never left in two places.
    auto take_back_copy = [&] {
        struct stat at_to {};
        if (::lstat(to.c_str(), &at_to) == 0 && at_to.st_dev == copy.st_dev &&
            at_to.st_ino == copy.st_ino) {
            ::unlink(to.c_str());
        }
    };
    try {
        // Checked again: a save in the moment since the copy got its name.
        check_unchanged(source.fd, from, copied, to);
    } catch (const FileError&) {
        take_back_copy();
        throw;
    }
    if (::unlink(from.c_str()) != 0) {
        error = errno;
        take_back_copy();
        fail(error, from);
    }
}

}  // namespace kelbrin
