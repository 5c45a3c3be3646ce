// Linux: whole-file reads and writes, and the reads and writes of open files that the other
// file services share.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files_common.h"
#include "platform/paths.h"
#include "platform/posix/files_internal.h"

namespace kelbrin {

using posix::close_checked;
using posix::fail;
using posix::Fd;
using posix::read_pieces;
using posix::write_all;

namespace {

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

// Up to `size` bytes, as many as one read gives; 0 at the end of the file.
size_t read_some(int fd, char* data, size_t size, const std::string& path) {
    for (;;) {
        ssize_t n = ::read(fd, data, size);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) fail(errno, path);
    }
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

}  // namespace

namespace posix {

[[noreturn]] void fail(int error_number, const std::string& path) {
    throw FileError(error_number, std::string(std::strerror(error_number)) + ": '" + path + "'");
}

[[noreturn]] void fail2(int error_number, const std::string& from, const std::string& to) {
    throw FileError(error_number,
                    std::string(std::strerror(error_number)) + ": '" + from + "' -> '" + to + "'");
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

}  // namespace posix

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

}  // namespace kelbrin
