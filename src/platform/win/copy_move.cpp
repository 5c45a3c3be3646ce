// Windows: renames, and copies and moves that check their source did not change meanwhile.
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/files.h"
#include "platform/files_common.h"
#include "platform/paths.h"
#include "platform/win/files_internal.h"
#include "platform/win/win_text.h"

namespace kelbrin {

using win::close_checked;
using win::create_temp_beside;
using win::fail;
using win::fail2;
using win::file_path;
using win::Handle;
using win::is_regular_handle;
using win::open_file;
using win::read_pieces;
using win::remove_stale_temps;
using win::ticks;
using win::write_all;

namespace {

// Size, times of writing and of change, and identity of an open file: a source unchanged since
// it was copied.
struct Version {
    uint64_t size = 0;
    uint64_t written = 0;
    int64_t changed = 0;
    uint64_t index = 0;
    DWORD volume = 0;
    bool operator==(const Version&) const = default;
};

// The open file's version; throws naming `path` when the system cannot say.
Version version_of(HANDLE file, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandle(file, &info) ||
        !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        fail(GetLastError(), path);
    }
    auto join = [](DWORD high, DWORD low) { return (uint64_t(high) << 32) | low; };
    return {join(info.nFileSizeHigh, info.nFileSizeLow), ticks(info.ftLastWriteTime),
            basic.ChangeTime.QuadPart, join(info.nFileIndexHigh, info.nFileIndexLow),
            info.dwVolumeSerialNumber};
}

// Another program may have saved a new version while the file was copied (in place, or written
// beside and renamed over): the open file must be unchanged and its name still lead to it.
void check_unchanged(HANDLE source, const std::string& from, const Version& copied,
                     const std::string& to) {
    Handle at_name(open_file(from, FILE_READ_ATTRIBUTES, OPEN_EXISTING));
    if (!at_name.ok() || !(version_of(source, from) == copied) ||
        !(version_of(at_name.h, from) == copied)) {
        throw FileError(EAGAIN, "Changed while it was copied: '" + from + "' -> '" + to + "'");
    }
}

// Copies the open regular source into a hidden file beside `to`, then gives it the name `to`
// without replacing: a copy cut short, and one of a source that changed meanwhile, leave nothing
// at the target. Gives the source's version as it was when the copy began.
Version copy_open_file(HANDLE source, const std::string& from, const std::string& to,
                       bool keep_mtime) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(source, &info)) fail(GetLastError(), from);
    Version copied = version_of(source, from);
    if (path_exists(to)) fail(ERROR_FILE_EXISTS, to);
    std::string temp;
    Handle target(create_temp_beside(to, temp));
    try {
        read_pieces(source, from, [&](std::string_view piece) {
            write_all(target.h, piece.data(), piece.size(), temp);
        });
        if (keep_mtime &&
            !SetFileTime(target.h, nullptr, &info.ftLastAccessTime, &info.ftLastWriteTime)) {
            fail(GetLastError(), to);
        }
        if (!FlushFileBuffers(target.h)) fail(GetLastError(), temp);
        close_checked(target, temp);
        check_unchanged(source, from, copied, to);
        if (!MoveFileExW(file_path(temp).c_str(), file_path(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
            fail2(GetLastError(), temp, to);
        }
    } catch (...) {
        if (target.ok()) CloseHandle(target.h);
        target.h = INVALID_HANDLE_VALUE;
        DeleteFileW(file_path(temp).c_str());
        throw;
    }
    DWORD kept = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
    SetFileAttributesW(file_path(to).c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL);
    remove_stale_temps(folder_part(to), STALE_COPY_IDLE);
    return copied;
}

// Opens a copy's source: a folder fails as EISDIR, anything else that is no file on disk as a
// file that is not regular.
HANDLE open_source(const std::string& from) {
    Handle source(open_file(from, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (!source.ok()) fail(GetLastError(), from);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(source.h, &info)) fail(GetLastError(), from);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) throw FileError(EISDIR, "'" + from + "'");
    if (!is_regular_handle(source.h)) fail_not_regular(from);
    HANDLE h = source.h;
    source.h = INVALID_HANDLE_VALUE;
    return h;
}

// The levels of a filing folder, each held open and shared for neither renaming nor deleting
// until the file is in: none can be swapped for a link meanwhile. The levels this made are taken
// back unless kept.
struct FolderChain {
    struct Level {
        HANDLE h;
        std::string path;
        bool made;
    };
    std::vector<Level> levels;
    bool keep = false;
    ~FolderChain() {
        for (size_t i = levels.size(); i-- > 0;) {
            CloseHandle(levels[i].h);
            if (!keep && levels[i].made) RemoveDirectoryW(file_path(levels[i].path).c_str());
        }
    }
};

// Opens the level at `path` inside the chain's innermost folder, making it when missing; a
// reparse point there (a junction or a symbolic link) is never followed.
void open_level(FolderChain& chain, const std::string& path) {
    bool made = CreateDirectoryW(file_path(path).c_str(), nullptr);
    DWORD error = GetLastError();
    if (!made && error != ERROR_ALREADY_EXISTS) fail(error, path);
    HANDLE level = CreateFileW(file_path(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (level == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        if (made) RemoveDirectoryW(file_path(path).c_str());
        fail(error, path);
    }
    chain.levels.push_back({level, path, made});
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(level, &info)) fail(GetLastError(), path);
    // Wine opens what a Linux link leads to, even asked not to follow it; the name still shows
    // the link.
    DWORD named = GetFileAttributesW(file_path(path).c_str());
    if (named == INVALID_FILE_ATTRIBUTES) fail(GetLastError(), path);
    if ((info.dwFileAttributes | named) & FILE_ATTRIBUTE_REPARSE_POINT) {
        throw FileError(ELOOP,
                        "A junction or symbolic link, which is never followed: '" + path + "'");
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) fail(ERROR_DIRECTORY, path);
}

// Deletes the open file as the system's own move deletes its source: a read-only attribute,
// which would refuse the deletion, is cleared first, and set again when the deletion still
// fails. False with the error kept when it fails.
bool delete_source(HANDLE file) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return false;
    const DWORD attributes = basic.FileAttributes;
    bool cleared = false;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO writable{};
        writable.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
        if (writable.FileAttributes == 0) writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(file, FileBasicInfo, &writable, sizeof writable)) {
            return false;
        }
        cleared = true;
    }
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    if (SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone)) return true;
    DWORD error = GetLastError();
    if (cleared) {
        FILE_BASIC_INFO again{};
        again.FileAttributes = attributes;
        SetFileInformationByHandle(file, FileBasicInfo, &again, sizeof again);
    }
    SetLastError(error);
    return false;
}

// Takes back a move's copy whose source stays: a file is never left in two places. The copy
// keeps the source's read-only attribute, which would refuse its deletion.
void delete_copy(const std::string& to) {
    SetFileAttributesW(file_path(to).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(file_path(to).c_str());
}

}  // namespace

void create_folders(const std::string& path) {
    if (path.empty() || is_directory(path)) return;
    std::string parent = folder_part(path);
    if (!parent.empty() && parent != path) create_folders(parent);
    if (CreateDirectoryW(file_path(path).c_str(), nullptr)) return;
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS && is_directory(path)) return;
    fail(error, path);
}

void remove_empty_folder(const std::string& path) noexcept {
    RemoveDirectoryW(file_path(path).c_str());
}

void rename_no_replace(const std::string& from, const std::string& to) {
    if (!MoveFileExW(file_path(from).c_str(), file_path(to).c_str(), 0)) {
        fail2(GetLastError(), from, to);
    }
}

std::string rename_into_subfolder(const std::string& from, std::span<const std::string> below) {
    std::string folder = folder_part(from);
    FolderChain chain;
    for (const std::string& level : below) {
        folder = join_path(folder, level);
        open_level(chain, folder);
    }
    std::string to = join_path(folder, file_name(from));
    rename_no_replace(from, to);
    chain.keep = true;
    return to;
}

void rename_replacing(const std::string& from, const std::string& to) {
    if (!MoveFileExW(file_path(from).c_str(), file_path(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fail2(GetLastError(), from, to);
    }
}

void copy_file_exclusive(const std::string& from, const std::string& to, bool keep_mtime) {
    Handle source(open_source(from));
    copy_open_file(source.h, from, to, keep_mtime);
}

void move_file_no_replace(const std::string& from, const std::string& to) {
    if (MoveFileExW(file_path(from).c_str(), file_path(to).c_str(), 0)) return;
    DWORD error = GetLastError();
    if (error != ERROR_NOT_SAME_DEVICE) fail2(error, from, to);
    Version copied;
    {
        // The source stays open, shared, while it is copied: a writer may still change it.
        Handle source(open_source(from));
        copied = copy_open_file(source.h, from, to, true);
    }
    // Deleted only when it is still the file that was copied, unchanged; a save in the moment
    // since the copy got its name takes the copy back.
    Handle again(open_file(from, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | DELETE,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!again.ok()) {
        error = GetLastError();
        delete_copy(to);
        fail(error, from);
    }
    if (!(version_of(again.h, from) == copied)) {
        delete_copy(to);
        throw FileError(EAGAIN, "Changed while it was copied: '" + from + "' -> '" + to + "'");
    }
    if (!delete_source(again.h)) {
        error = GetLastError();
        delete_copy(to);
        fail(error, from);
    }
}

}  // namespace kelbrin
