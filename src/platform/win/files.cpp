#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <vector>

#include "platform/files.h"
#include "platform/files_common.h"
#include "platform/paths.h"
#include "platform/win/win_text.h"

namespace kelbrin {
namespace {

using win::fail;
using win::fail2;
using win::file_path;

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct Handle {
    HANDLE h;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (ok()) CloseHandle(h);
    }
    bool ok() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

HANDLE open_file(const std::string& path, DWORD access, DWORD disposition, DWORD flags = 0) {
    return CreateFileW(file_path(path).c_str(), access, SHARE_ALL, nullptr, disposition,
                       flags | FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool is_missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The attributes of what the path names, links followed; nullopt when nothing is there.
std::optional<DWORD> followed_attributes(const std::string& path) {
    Handle file(open_file(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.ok() || !GetFileInformationByHandle(file.h, &info)) return std::nullopt;
    return info.dwFileAttributes;
}

// The attributes of an open file, 0 when they cannot be had. Asked alone: the whole of
// GetFileInformationByHandle also names the volume, which Wine finds by looking at every drive,
// so that a share that stalls would hold the program's own logs and settings.
DWORD attributes_of(HANDLE file) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info)) return 0;
    return info.FileAttributes;
}

// True for an open handle to a file on disk that is no folder (not a pipe, console or device).
bool is_regular_handle(HANDLE file) {
    const DWORD attributes = GetFileType(file) == FILE_TYPE_DISK ? attributes_of(file) : 0;
    return attributes != 0 && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

// Opens a file the program keeps for itself: nullptr-like (not ok) when missing; a folder, a
// device or a pipe there fails as a file that is not regular, and so does a link when no_follow.
HANDLE open_regular(const std::string& path, DWORD access, DWORD disposition, bool no_follow) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (no_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    Handle file(open_file(path, access, disposition, flags));
    if (!file.ok()) {
        DWORD error = GetLastError();
        if (is_missing(error)) return INVALID_HANDLE_VALUE;
        fail(error, path);
    }
    if (no_follow && (attributes_of(file.h) & FILE_ATTRIBUTE_REPARSE_POINT)) {
        throw FileError(ELOOP, "a link is not followed: '" + path + "'");
    }
    if (!is_regular_handle(file.h)) fail_not_regular(path);
    HANDLE h = file.h;
    file.h = INVALID_HANDLE_VALUE;
    return h;
}

void write_all(HANDLE file, const char* data, size_t size, const std::string& path) {
    while (size > 0) {
        DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr)) fail(GetLastError(), path);
        data += written;
        size -= written;
    }
}

void close_checked(Handle& file, const std::string& path) {
    HANDLE h = file.h;
    file.h = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) fail(GetLastError(), path);
}

// Up to `size` bytes (1 GB at most), as many as one read gives; 0 at the end of the file.
size_t read_some(HANDLE file, char* data, size_t size, const std::string& path) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(file, data, chunk, &n, nullptr)) fail(GetLastError(), path);
    return n;
}

// Reads into `out` from `used` on, growing it, until the end of the file; gives the bytes read.
size_t read_to_end(HANDLE file, std::string& out, size_t used, const std::string& path) {
    for (;;) {
        if (used == out.size()) out.resize(out.size() * 2);
        size_t n = read_some(file, out.data() + used, out.size() - used, path);
        if (n == 0) return used;
        used += n;
    }
}

// Hands the rest of the file to `take` in pieces of up to 64 KB, in constant memory.
void read_pieces(HANDLE file, const std::string& path,
                 const std::function<void(std::string_view)>& take) {
    std::string buffer(1 << 16, '\0');
    while (size_t n = read_some(file, buffer.data(), buffer.size(), path)) {
        take(std::string_view(buffer.data(), n));
    }
}

// A new hidden temporary file beside the path (TEMP_NAME_START, the process number and a
// counter), open for writing; gives its name. A failure names the path asked for: the
// temporary name means nothing to the user.
HANDLE create_temp_beside(const std::string& path, std::string& temp) {
    std::string stem = join_path(folder_part(path), temp_name_prefix(GetCurrentProcessId()));
    for (int n = 0;; ++n) {
        temp = stem + std::to_string(n);
        HANDLE file = open_file(temp, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN);
        if (file != INVALID_HANDLE_VALUE) return file;
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS && n < 1000) continue;
        fail(error, path);
    }
}

// A hidden file beside the path holding the bytes, flushed; gives its name.
std::string write_temp_beside(const std::string& path, std::span<const std::string_view> parts) {
    std::string temp;
    Handle file(create_temp_beside(path, temp));
    try {
        for (std::string_view part : parts) write_all(file.h, part.data(), part.size(), temp);
        if (!FlushFileBuffers(file.h)) fail(GetLastError(), temp);
        close_checked(file, temp);
    } catch (...) {
        DeleteFileW(file_path(temp).c_str());
        throw;
    }
    return temp;
}

bool process_runs(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

// 100-nanosecond ticks since 1601, as file times count.
uint64_t ticks(const FILETIME& time) {
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// True when the temporary file's writer no longer runs here and nobody wrote the file for
// `idle`: a writer on another machine of a share has a process number that means nothing here,
// but keeps its file written.
bool is_stale_temp(const std::string& entry, const FILETIME& written, std::chrono::seconds idle) {
    auto writer = temp_name_writer(entry);
    if (!writer || process_runs(static_cast<DWORD>(*writer))) return false;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return ticks(now) >= ticks(written) + uint64_t(idle.count()) * 10'000'000;
}

// Removes the temporary files that writers killed before their rename left in the folder.
void remove_stale_temps(const std::string& folder, std::chrono::seconds idle) {
    std::wstring pattern = file_path(join_path(folder, std::string(TEMP_NAME_START) + "*"));
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = win::narrow(found.cFileName);
        bool plain =
            !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
        if (plain && is_stale_temp(name, found.ftLastWriteTime, idle)) {
            DeleteFileW(file_path(join_path(folder, name)).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// How long a copy's temporary file must have gone unwritten before another copy into its folder
// takes it for one that a killed writer left.
constexpr std::chrono::seconds STALE_COPY_IDLE = std::chrono::hours(1);

// The file that a link at the path leads to (the path itself when it is no link or leads
// nowhere): a replaced file keeps its link.
std::string through_links(const std::string& path) {
    DWORD attributes = GetFileAttributesW(file_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return path;
    }
    Handle file(open_file(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (!file.ok()) return path;
    std::wstring target(32768, L'\0');
    DWORD n = GetFinalPathNameByHandleW(file.h, target.data(), static_cast<DWORD>(target.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= target.size()) return path;
    target.resize(n);
    return win::narrow(target);
}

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

bool path_exists(const std::string& path) {
    return GetFileAttributesW(file_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool path_exists_checked(const std::string& path) {
    if (GetFileAttributesW(file_path(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    DWORD error = GetLastError();
    if (is_missing(error)) return false;
    fail(error, path);
}

std::time_t modification_time(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(file_path(path).c_str(), GetFileExInfoStandard, &data)) {
        fail(GetLastError(), path);
    }
    // File times count 100 ns from 1601; the Unix epoch lies 11,644,473,600 s later.
    constexpr uint64_t EPOCH_TICKS = 116444736000000000ULL;
    return static_cast<std::time_t>((ticks(data.ftLastWriteTime) - EPOCH_TICKS) / 10'000'000);
}

bool is_symbolic_link(const std::string& path) {
    DWORD attributes = GetFileAttributesW(file_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::optional<FileIdentity> file_identity(const std::string& path) {
    Handle file(open_file(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.ok() || !GetFileInformationByHandle(file.h, &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<std::string> resolved_path(const std::string& path) {
    Handle file(open_file(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (!file.ok()) return std::nullopt;
    std::wstring resolved(32768, L'\0');
    DWORD n = GetFinalPathNameByHandleW(file.h, resolved.data(), DWORD(resolved.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= resolved.size()) return std::nullopt;
    resolved.resize(n);
    std::string text = win::narrow(resolved);
    // The final name comes with the long-path prefix: the path as a user writes it.
    if (text.starts_with("\\\\?\\UNC\\")) return "\\\\" + text.substr(8);
    if (text.starts_with("\\\\?\\")) return text.substr(4);
    return text;
}

std::optional<std::string> folder_listing_error(const std::string& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(file_path(join_path(folder, "*")).c_str(), FindExInfoBasic,
                                     &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return win::error_text(GetLastError());
    FindClose(search);
    return std::nullopt;
}

std::optional<std::string> lookup_error(const std::string& path) {
    Handle file(open_file(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (file.ok()) return std::nullopt;
    const DWORD error = GetLastError();
    return is_missing(error) ? std::nullopt : std::optional(win::error_text(error));
}

bool is_empty_folder(const std::string& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(file_path(join_path(folder, "*")).c_str(), FindExInfoBasic,
                                     &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool empty = true;
    do {
        std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") empty = false;
    } while (empty && FindNextFileW(search, &found));
    FindClose(search);
    return empty;
}

bool is_directory(const std::string& path) {
    auto attributes = followed_attributes(path);
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_regular_file(const std::string& path) {
    auto attributes = followed_attributes(path);
    return attributes && !(*attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool exists_through_links(const std::string& path) {
    return followed_attributes(path).has_value();
}

std::optional<std::string> read_whole_file(const std::string& path, bool no_follow) {
    Handle file(open_regular(path, GENERIC_READ, OPEN_EXISTING, no_follow));
    if (!file.ok()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    bool known = GetFileInformationByHandle(file.h, &info);
    uint64_t length = known ? (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow : 0;
    std::string out;
    out.reserve(static_cast<size_t>(length) + 1 + READ_SPARE);
    out.resize(length > 0 ? static_cast<size_t>(length) + 1 : 65536);
    out.resize(read_to_end(file.h, out, 0, path));
    return out;
}

std::optional<std::string> read_small_file(const std::string& path, size_t limit) {
    Handle file(open_regular(path, GENERIC_READ, OPEN_EXISTING, false));
    if (!file.ok()) return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.h, &size)) fail(GetLastError(), path);
    if (static_cast<uint64_t>(size.QuadPart) > limit) fail(ERROR_FILE_TOO_LARGE, path);
    std::string out(limit + 1, '\0');
    size_t used = 0;
    while (used < out.size()) {
        size_t n = read_some(file.h, out.data() + used, out.size() - used, path);
        if (n == 0) break;
        used += n;
    }
    if (used > limit) fail(ERROR_FILE_TOO_LARGE, path);
    out.resize(used);
    return out;
}

bool read_own_file_in_pieces(const std::string& path,
                             const std::function<void(std::string_view)>& take) {
    Handle file(open_regular(path, GENERIC_READ, OPEN_EXISTING, true));
    if (!file.ok()) return false;
    read_pieces(file.h, path, take);
    return true;
}

void append_to_file(const std::string& path, const std::string& bytes) {
    Handle file(open_regular(path, FILE_APPEND_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES,
                             OPEN_ALWAYS, true));
    if (!file.ok()) fail(ERROR_PATH_NOT_FOUND, path);
    // Offsets of all ones write at the end of the file as it is then, as O_APPEND does.
    OVERLAPPED at_end{};
    at_end.Offset = at_end.OffsetHigh = 0xFFFFFFFF;
    DWORD written = 0;
    bool ok = WriteFile(file.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at_end);
    DWORD error = GetLastError();
    if (ok && written == bytes.size()) {
        close_checked(file, path);
        return;
    }
    // A short write leaves no torn line, unless another writer appended since.
    LARGE_INTEGER size{};
    if (written > 0 && GetFileSizeEx(file.h, &size)) {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = size.QuadPart - written;
        SetFileInformationByHandle(file.h, FileEndOfFileInfo, &end, sizeof end);
    }
    if (ok || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        throw FileError(ENOSPC, win::error_text(ERROR_DISK_FULL) + ": '" + path + "'");
    }
    fail(error, path);
}

FileBytes::~FileBytes() {
    if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
}

std::optional<FileBytes> read_file_bytes(const std::string& path) {
    Handle file(open_regular(path, GENERIC_READ, OPEN_EXISTING, false));
    if (!file.ok()) return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.h, &size)) fail(GetLastError(), path);
    // Fresh pages come zeroed; a file that grows past the spare room is refused, not cut.
    size_t capacity = static_cast<size_t>(size.QuadPart) + READ_SPARE;
    void* memory = VirtualAlloc(nullptr, capacity, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (memory == nullptr) fail(GetLastError(), path);
    FileBytes out(static_cast<char*>(memory), capacity);
    for (;;) {
        size_t n = read_some(file.h, out.data_ + out.size_, out.capacity_ - out.size_, path);
        if (n == 0) return out;
        out.size_ += n;
        if (out.size_ == out.capacity_)
            throw FileError(EFBIG, "file grew while read: '" + path + "'");
    }
}

void replace_file_atomically(const std::string& link, std::span<const std::string_view> parts) {
    std::string path = through_links(link);
    // A read-only file stays as it is, as it would for a write in place; so does what is no file.
    DWORD attributes = GetFileAttributesW(file_path(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        fail(ERROR_ACCESS_DENIED, path);
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && !is_regular_file(path)) fail_not_regular(path);
    std::string temp = write_temp_beside(path, parts);
    if (!MoveFileExW(file_path(temp).c_str(), file_path(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        DeleteFileW(file_path(temp).c_str());
        fail2(error, temp, path);
    }
    SetFileAttributesW(file_path(path).c_str(), attributes == INVALID_FILE_ATTRIBUTES
                                                    ? FILE_ATTRIBUTE_NORMAL
                                                    : attributes & ~FILE_ATTRIBUTE_HIDDEN);
    remove_stale_temps(folder_part(path), std::chrono::seconds(0));
}

void write_new_file(const std::string& path, const std::string& bytes, unsigned mode) {
    Handle file(open_file(path, GENERIC_WRITE, CREATE_NEW));
    if (!file.ok()) fail(GetLastError(), path);
    try {
        write_all(file.h, bytes.data(), bytes.size(), path);
        close_checked(file, path);
    } catch (...) {
        DeleteFileW(file_path(path).c_str());
        throw;
    }
    if ((mode & 0200) == 0) SetFileAttributesW(file_path(path).c_str(), FILE_ATTRIBUTE_READONLY);
}

// A named mutex per folder stands for the lock: nothing is written into the folder, and a holder
// that dies releases it. The name is a digest of the path in upper case (Windows paths ignore
// case; mutex names do not). Handles fit in 32 bits, also in 64-bit processes.
FolderLock::FolderLock(const std::string& folder, std::chrono::milliseconds bound) : fd(-1) {
    std::wstring path = win::wide(folder);
    for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
    CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    std::wstring name = L"Local\\kelbrin-lock-" + std::to_wstring(std::hash<std::wstring>{}(path));
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) return;
    DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(bound.count()));
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        timed_out = waited == WAIT_TIMEOUT;
        CloseHandle(mutex);
        return;
    }
    fd = static_cast<int>(reinterpret_cast<intptr_t>(mutex));
}

FolderLock::~FolderLock() {
    if (fd < 0) return;
    HANDLE mutex = reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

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
