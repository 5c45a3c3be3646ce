// Linux: renames, and copies and moves that check their source did not change meanwhile.
#include "platform/files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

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
using posix::read_pieces;
using posix::remove_stale_temps;
using posix::write_all;

namespace {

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

// Whether link() failed because the file system has no hard links (an SMB share through FUSE,
// FAT), not because of the paths.
bool lacks_hard_links(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// The last resort where the file system has neither RENAME_NOREPLACE nor hard links: the target
// looked at, then a plain rename. The rename is whole, so a crash leaves the file under one of
// its names; only a file that another client makes at the target in between is replaced.
void rename_after_looking(const std::string& from, int to_folder, const std::string& to_name,
                          const std::string& to) {
    struct stat st {};
    if (::fstatat(to_folder, to_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        fail2(EEXIST, from, to);
    }
    if (errno != ENOENT) fail2(errno, from, to);
    // An SMB server renames no file that is open, and a FUSE client closes it there a moment
    // after close() returns: a file just written is busy for that moment.
    for (int tries = 0; ::renameat(AT_FDCWD, from.c_str(), to_folder, to_name.c_str()) != 0;
         ++tries) {
        if (errno != EBUSY || tries == 100) fail2(errno, from, to);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void rename_after_looking(const std::string& from, const std::string& to) {
    rename_after_looking(from, AT_FDCWD, to, to);
}

// Deletes the file, waiting a moment while it is busy (see rename_after_looking).
void unlink_when_let_go(const std::string& path) {
    for (int tries = 0; ::unlink(path.c_str()) != 0; ++tries) {
        if (errno != EBUSY || tries == 100) fail(errno, path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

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
        if (named) return;
        if (temp.empty() || !lacks_hard_links(errno)) fail(errno, to);
        close_checked(file, to);
        rename_after_looking(temp, to);
        temp.clear();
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
    if (copy != nullptr && ::fstat(target.file.fd, copy) != 0) fail(errno, to);
    target.publish(to);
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
    if (::link(from.c_str(), to.c_str()) != 0) {
        error = errno;
        if (!lacks_hard_links(error)) fail2(error, from, to);
        rename_after_looking(from, to);
        return;
    }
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
            error = errno;
            if (!lacks_hard_links(error)) fail2(error, from, to);
            rename_after_looking(from, chain.last(), name, to);
        } else if (::unlink(from.c_str()) != 0) {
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
    try {
        // An SMB server deletes no file that is open: the source is closed first.
        close_checked(source, from);
        unlink_when_let_go(from);
    } catch (const FileError&) {
        take_back_copy();
        throw;
    }
}

}  // namespace kelbrin
