// The walk's folders on POSIX: descriptors, opened one name at a time with O_NOFOLLOW and listed
// straight from the descriptor with getdents64.
#include "platform/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace kelbrin {
namespace {

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int TOP_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;  // the top may be a link

// A folder is listed in pieces of this size: no directory stream with its own checks and copy of
// the descriptor, which a walk of many small folders pays for in system calls.
constexpr size_t ENTRIES_BUFFER = 32 * 1024;

// Errors of the file system itself, as opposed to a folder that is not there or not ours.
bool file_system_failed(int error) {
    switch (error) {
        case EIO:
        case ENOTCONN:
        case ESTALE:
        case ETIMEDOUT:
        case ECONNABORTED:
        case ECONNRESET:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ENOLINK:
        case EREMOTEIO:
            return true;
        default:
            return false;
    }
}

WalkOutcome failure(int error) {
    if (error == EMFILE || error == ENFILE) return {WalkStatus::out_of_handles, error};
    return {file_system_failed(error) ? WalkStatus::failed : WalkStatus::cannot_list, error};
}

WalkOutcome opened(int fd, int& into) {
    if (fd < 0) return failure(errno);
    into = fd;
    return {};
}

bool is_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

EntryKind kind_of_type(unsigned char type) {
    if (type == DT_DIR) return EntryKind::folder;
    if (type == DT_UNKNOWN || type == DT_LNK) return EntryKind::unknown;
    return EntryKind::file;
}

// One listing buffer per thread: a walk lists folder after folder on its thread.
char* entries_buffer() {
    thread_local std::unique_ptr<char[]> buffer =
        std::make_unique_for_overwrite<char[]>(ENTRIES_BUFFER);
    return buffer.get();
}

// The type of `name` in the folder, links followed or not. The cached answer serves: a type
// never changes, and a share then answers with one request (the name's lookup), not two.
bool type_of(int dir_fd, const char* name, bool follow, mode_t& type) {
    struct statx st {};
    int flags = AT_STATX_DONT_SYNC | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
    if (statx(dir_fd, name, flags, STATX_TYPE, &st) != 0) return false;
    type = st.stx_mode & S_IFMT;
    return true;
}

}  // namespace

std::string walk_error_text(int error) {
    return std::strerror(error);
}

WalkFolder::~WalkFolder() {
    close();
}

WalkFolder::WalkFolder(WalkFolder&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

WalkFolder& WalkFolder::operator=(WalkFolder&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool WalkFolder::is_open() const {
    return fd_ >= 0;
}

void WalkFolder::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

WalkOutcome open_walk_top(const std::string& path, WalkFolder& folder) {
    folder.close();
    return opened(open(path.c_str(), TOP_FLAGS), folder.fd_);
}

WalkOutcome open_walk_subfolder(const WalkFolder& parent, const char* name, WalkFolder& folder) {
    folder.close();
    return opened(openat(parent.fd_, name, FOLDER_FLAGS), folder.fd_);
}

WalkOutcome duplicate_walk_folder(const WalkFolder& from, WalkFolder& folder) {
    folder.close();
    return opened(fcntl(from.fd_, F_DUPFD_CLOEXEC, 0), folder.fd_);
}

WalkOutcome list_walk_folder(const WalkFolder& folder, Listing& listing, bool resolve_kinds) {
    listing.clear();
    WalkOutcome outcome;
    char* buffer = entries_buffer();
    ssize_t filled;
    while ((filled = getdents64(folder.fd_, buffer, ENTRIES_BUFFER)) > 0) {
        for (ssize_t at = 0; at < filled;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (is_dot(entry->d_name)) continue;
            EntryKind kind = kind_of_type(entry->d_type);
            if (kind == EntryKind::unknown && resolve_kinds) {
                kind = entry_kind(folder, entry->d_name, outcome);
            }
            listing.add(entry->d_name, kind);
        }
    }
    if (filled < 0) return failure(errno);
    return outcome;
}

EntryKind entry_kind(const WalkFolder& folder, const char* name, WalkOutcome& outcome) {
    // What cannot be asked counts as a file (the entry gone meanwhile), as long as the file
    // system itself answers.
    auto cannot_say = [&outcome] {
        WalkOutcome why = failure(errno);
        if (why.status != WalkStatus::failed) return EntryKind::file;
        outcome = why;
        return EntryKind::unknown;
    };
    mode_t type = 0;
    if (!type_of(folder.fd_, name, false, type)) return cannot_say();
    if (type == S_IFDIR) return EntryKind::folder;
    if (type != S_IFLNK) return EntryKind::file;
    if (!type_of(folder.fd_, name, true, type)) return cannot_say();
    return type == S_IFDIR ? EntryKind::folder_link : EntryKind::file;
}

FolderSite walk_folder_site(const WalkFolder& folder) {
    struct statfs st {};
    if (fstatfs(folder.fd_, &st) != 0) return FolderSite::unknown;
    switch (static_cast<unsigned long>(st.f_type)) {
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x65735546:  // FUSE: sshfs, smbnetfs and the like
        case 0x01021997:  // 9P
        case 0x00C36400:  // Ceph
        case 0x5346414F:  // AFS
        case 0x73757245:  // Coda
        case 0x564C:      // NCP
            return FolderSite::share;
        default:
            return FolderSite::local_disk;
    }
}

bool walk_handles_available(size_t handles) {
    // Room for what the process holds besides: its streams, logs, the window's connections.
    constexpr rlim_t BESIDES = 64;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= BESIDES + handles;
}

}  // namespace kelbrin
