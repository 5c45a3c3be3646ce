// Windows: whole-file reads and writes, and the reads and writes of open files that the other
// file services share.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "platform/files.h"
#include "platform/files_common.h"
#include "platform/paths.h"
#include "platform/win/files_internal.h"
#include "platform/win/win_text.h"

namespace kelbrin {

using win::close_checked;
using win::fail;
using win::file_path;
using win::Handle;
using win::is_missing;
using win::is_regular_handle;
using win::open_file;
using win::read_pieces;
using win::write_all;

namespace {

// The attributes of an open file, 0 when they cannot be had. Asked alone: the whole of
// GetFileInformationByHandle also names the volume, which Wine finds by looking at every drive,
// so that a share that stalls would hold the program's own logs and settings.
DWORD attributes_of(HANDLE file) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info)) return 0;
    return info.FileAttributes;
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

}  // namespace

namespace win {

HANDLE open_file(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
    return CreateFileW(file_path(path).c_str(), access, SHARE_ALL, nullptr, disposition,
                       flags | FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool is_missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool is_regular_handle(HANDLE file) {
    const DWORD attributes = GetFileType(file) == FILE_TYPE_DISK ? attributes_of(file) : 0;
    return attributes != 0 && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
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

void read_pieces(HANDLE file, const std::string& path,
                 const std::function<void(std::string_view)>& take) {
    std::string buffer(1 << 16, '\0');
    while (size_t n = read_some(file, buffer.data(), buffer.size(), path)) {
        take(std::string_view(buffer.data(), n));
    }
}

}  // namespace win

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

}  // namespace kelbrin
