// Linux: what is at a path, looked at without changing anything.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/files_common.h"
#include "platform/paths.h"
#include "platform/posix/files_internal.h"

namespace kelbrin {

using posix::fail;
using posix::Fd;

// Looks at the path itself, so a link whose target is gone still counts as there. Every failure
// gives false, a refused lookup included.
bool path_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Tells absence from failure: only a missing name, or a path component that is no folder, gives
// false. Other errors throw, so a refused lookup is not taken for a free path.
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

// Follows links, so a link and its target give the same identity. The device belongs to it because
// inode numbers repeat across file systems.
std::optional<FileIdentity> file_identity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<std::string> resolved_path(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, so it must go back through
    // free, not delete.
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
    // One batch is enough to learn whether listing works; the entries are dropped, and 0 (nothing
    // more to list) is no error.
    if (::syscall(SYS_getdents64, dir.fd, entries, sizeof entries) < 0) return std::strerror(errno);
    return std::nullopt;
}

// Gives nullopt both for a path that is found and for one that is absent; only a lookup that could
// not be decided gives a text.
std::optional<std::string> lookup_error(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 || errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return std::strerror(errno);
}

bool is_empty_folder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened, or a path that is none, is reported as not empty.
    if (dir == nullptr) return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Unlike path_exists, false for a link whose target is gone.
bool exists_through_links(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::time_t modification_time(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail(errno, path);
    return st.st_mtime;
}

}  // namespace kelbrin
