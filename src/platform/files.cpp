#include "platform/files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/paths.h"

namespace kelbrin {
namespace {

// Room kept after a file's bytes as read, so that a caller may rewrite them in place; pages that
// are never touched cost no memory.
constexpr size_t READ_SPARE = 65536;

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

// "." and the path's file name, then the suffix. Built by appending: GCC 12 at -O3 warns falsely
// (-Wrestrict) on "." + name + suffix.
std::string hidden_name(const std::string& path, const std::string& suffix) {
    std::string name = ".";
    name += file_name(path);
    name += suffix;
    return name;
}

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
    Fd file(::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (file.fd < 0) return std::nullopt;
    if (::fchmod(file.fd, mode) != 0) fail(errno, path);
    write_flushed(file.fd, parts, path);
    std::string self = "/proc/self/fd/" + std::to_string(file.fd);
    std::string pid = ".";
    pid += std::to_string(::getpid());
    pid += ".";
    for (int n = 0; n < 1000; ++n) {
        std::string temp = join_path(folder, hidden_name(path, pid + std::to_string(n)));
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return temp;
        }
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// The bytes in a new hidden file beside the path; gives its name.
std::string write_named_temp(const std::string& path, Parts parts, mode_t mode) {
    std::string temp = join_path(folder_part(path), hidden_name(path, ".XXXXXX"));
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) fail(errno, temp);
    Fd file(fd);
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

int rename_noreplace_syscall(const char* from, const char* to) {
    return static_cast<int>(
        ::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
}

}  // namespace

FileError::FileError(int number, const std::string& what)
    : std::runtime_error(what), error_number(number) {}

bool path_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> read_whole_file(const std::string& path, bool no_follow) {
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0)));
    if (file.fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        fail(errno, path);
    }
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
        ssize_t n = ::read(file.fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, path);
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    out.resize(used);
    return out;
}

void append_to_file(const std::string& path, const std::string& bytes) {
    Fd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.fd < 0) fail(errno, path);
    ssize_t n = ::write(file.fd, bytes.data(), bytes.size());
    if (n < 0) fail(errno, path);
    if (static_cast<size_t>(n) != bytes.size()) {
        take_back_append(file.fd, n);
        fail(ENOSPC, path);
    }
    close_checked(file, path);
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : data_(other.data_), capacity_(other.capacity_), size_(other.size_) {
    other.data_ = nullptr;
    other.capacity_ = 0;
}

FileBytes::~FileBytes() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
}

std::optional<FileBytes> read_file_bytes(const std::string& path) {
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        fail(errno, path);
    }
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
        ssize_t n = ::read(file.fd, out.data_ + out.size_, out.capacity_ - out.size_);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, path);
        }
        if (n == 0) return out;
        out.size_ += static_cast<size_t>(n);
        if (out.size_ == out.capacity_) fail(EFBIG, path);
    }
}

void replace_file_atomically(const std::string& path, const std::string& bytes) {
    std::string_view part = bytes;
    replace_file_atomically(path, std::span(&part, 1));
}

void replace_file_atomically(const std::string& path, std::span<const std::string_view> parts) {
    // Only a journal we could also write in place may be replaced: keeps a read-only file as is.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) fail(errno, path);
    struct stat st {};
    bool had_file = ::stat(path.c_str(), &st) == 0;
    if (had_file && (st.st_mode & 0222) == 0) fail(EACCES, path);
    mode_t mode = had_file ? (st.st_mode & 07777) : 0600;
    std::optional<std::string> temp = write_unnamed_temp(path, parts, mode);
    if (!temp) temp = write_named_temp(path, parts, mode);
    if (::rename(temp->c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp->c_str());
        fail2(error, *temp, path);
    }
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

FolderLock::FolderLock(const std::string& folder)
    : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (fd >= 0 && ::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

FolderLock::~FolderLock() {
    if (fd >= 0) ::close(fd);  // closing releases the lock
}

void create_folders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) fail(ec.value(), path);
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

void copy_file_exclusive(const std::string& from, const std::string& to, bool keep_mtime) {
    Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.fd < 0) fail(errno, from);
    struct stat st {};
    if (::fstat(source.fd, &st) != 0) fail(errno, from);
    if (S_ISDIR(st.st_mode)) fail(EISDIR, from);
    Fd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (target.fd < 0) fail(errno, to);
    try {
        char buffer[1 << 16];
        for (;;) {
            ssize_t n = ::read(source.fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(errno, from);
            }
            if (n == 0) break;
            write_all(target.fd, buffer, static_cast<size_t>(n), to);
        }
        if (::fchmod(target.fd, st.st_mode & 07777) != 0) fail(errno, to);
        if (keep_mtime) {
            struct timespec times[2] = {st.st_atim, st.st_mtim};
            if (::futimens(target.fd, times) != 0) fail(errno, to);
        }
        if (::fsync(target.fd) != 0) fail(errno, to);
        close_checked(target, to);
    } catch (...) {
        ::unlink(to.c_str());
        throw;
    }
}

void move_file_no_replace(const std::string& from, const std::string& to) {
    if (rename_noreplace_syscall(from.c_str(), to.c_str()) == 0) return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        rename_no_replace(from, to);
        return;
    }
    if (error != EXDEV) fail2(error, from, to);
    copy_file_exclusive(from, to, true);
    if (::unlink(from.c_str()) != 0) fail(errno, from);
}

}  // namespace kelbrin
