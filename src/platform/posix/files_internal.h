// What the Linux file services' files share: open descriptors, failures thrown as FileError,
// writes and reads of open files, and the temporary files that new files are written as. For
// those files alone, not for their callers.
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kelbrin::posix {

// Throw FileError with the system's text for the error and the path(s).
[[noreturn]] void fail(int error_number, const std::string& path);
[[noreturn]] void fail2(int error_number, const std::string& from, const std::string& to);

struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

void write_all(int fd, const char* data, size_t size, const std::string& path);

// Hands the rest of the file to `take` in pieces of up to 64 KB, in constant memory.
void read_pieces(int fd, const std::string& path,
                 const std::function<void(std::string_view)>& take);

void close_checked(Fd& file, const std::string& path);

// An unnamed file in the folder, open for writing; -1 where the file system has none.
int open_unnamed(const std::string& folder);

// Gives the unnamed file the name `to`, refusing an existing one; false (errno set) on failure.
bool name_unnamed(int fd, const std::string& to);

// A new temporary file beside the path, open for writing; gives its name through `temp`.
int open_named_temp(const std::string& path, std::string& temp);

// Removes the temporary files that writers killed before their rename left in the folder.
void remove_stale_temps(const std::string& folder, std::chrono::seconds idle);

}  // namespace kelbrin::posix
