/*
 * Reads, writes, replaces, copies and moves files through the Win32 API, and locks folders between
 * processes. Files are opened through open_file into a Handle, which closes them when its scope
 * ends, also when an error is thrown. The whole-file readers give nullopt for a missing file and
 * report other failures. Replacing a file writes a hidden temporary one beside it, flushes and
 * closes that, and only then renames it over the target. Moving tries a rename first and falls
 * back to copying and deleting when the target is on another volume.
 */
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/win/win_text.h"

namespace kelbrin {
namespace {

using win::fail;
using win::fail2;
using win::file_path;

// Room kept after a file's bytes as read, so that a caller may rewrite them in place.
constexpr size_t READ_SPARE = 65536;
// Others may read, write, rename or delete a file while it is open here. Sharing deletion also
// lets the cleanup paths below delete a file whose own handle is still open.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Sole owner of a handle. Copying is forbidden because two owners would close the same handle
// twice, and the second close could hit a handle opened since.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (ok()) CloseHandle(h);
    }
    // Both values are tested because CreateFileW reports failure with INVALID_HANDLE_VALUE, while
    // other Win32 calls use null.
    bool ok() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

HANDLE open_file(const std::string& path, DWORD access, DWORD disposition, DWORD flags = 0) {
    // FILE_ATTRIBUTE_NORMAL gives way to other attributes, so a caller's FILE_ATTRIBUTE_HIDDEN
    // still takes effect.
    return CreateFileW(file_path(path).c_str(), access, SHARE_ALL, nullptr, disposition,
                       flags | FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool is_missing(DWORD error) {
    // The first means that the last name is missing, the second that a folder on the way to it is.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The attributes of what the path names, links followed; nullopt when nothing is there.
std::optional<DWORD> followed_attributes(const std::string& path) {
    Handle file(open_file(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.ok() || !GetFileInformationByHandle(file.h, &info)) return std::nullopt;
    return info.dwFileAttributes;
}

void write_all(HANDLE file, const char* data, size_t size, const std::string& path) {
    while (size > 0) {
        // WriteFile counts in 32 bits, so large data goes in pieces of at most 1 GiB: 2.5 GiB is
        // asked for as 1, 1 and 0.5.
        DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr)) fail(GetLastError(), path);
        // Advances by what was really written, so a short write is continued from where it
        // stopped.
        data += written;
        size -= written;
    }
}

// Closes by hand where a failed close must be reported; the destructor of Handle ignores the
// result.
void close_checked(Handle& file, const std::string& path) {
    HANDLE h = file.h;
    // Given up before the close, so that the destructor does not close it again when fail throws.
    file.h = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) fail(GetLastError(), path);
}

// Reads into `out` from `used` on, growing it, until the end of the file; gives the bytes read.
size_t read_to_end(HANDLE file, std::string& out, size_t used, const std::string& path) {
    for (;;) {
        // `out` must not be empty on entry: doubling 0 makes no room, and a read of 0 bytes would
        // pass for the end of the file.
        if (used == out.size()) out.resize(out.size() * 2);
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(out.size() - used, 1u << 30));
        DWORD n = 0;
        if (!ReadFile(file, out.data() + used, chunk, &n, nullptr)) fail(GetLastError(), path);
        if (n == 0) return used;
        used += n;
    }
}

// A hidden file beside the path holding the bytes, flushed; gives its name.
std::string write_temp_beside(const std::string& path, std::span<const std::string_view> parts) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + name + ...
    std::string name = ".";
    name += file_name(path);
    name += ".";
    name += std::to_string(GetCurrentProcessId());
    name += ".";
    // For notes.txt in process 42 the first name tried is .notes.txt.42.0. Staying in the same
    // folder keeps the later rename on one volume.
    std::string stem = join_path(folder_part(path), name);
    for (int n = 0;; ++n) {
        std::string temp = stem + std::to_string(n);
        Handle file(open_file(temp, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN));
        if (!file.ok()) {
            DWORD error = GetLastError();
            // A name already taken moves on to the next number; after number 1000 the error is
            // reported.
            if (error == ERROR_FILE_EXISTS && n < 1000) continue;
            fail(error, temp);
        }
        try {
            for (std::string_view part : parts) write_all(file.h, part.data(), part.size(), temp);
            // The bytes must be on disk before the rename gives them the real name, or a power cut
            // could leave that name with incomplete contents.
            if (!FlushFileBuffers(file.h)) fail(GetLastError(), temp);
            close_checked(file, temp);
        } catch (...) {
            DeleteFileW(file_path(temp).c_str());
            throw;
        }
        return temp;
    }
}

}  // namespace

// The number is an errno value, such as ELOOP or EFBIG, also where a Windows call failed.
FileError::FileError(int number, const std::string& what)
    : std::runtime_error(what), error_number(number) {}

bool path_exists(const std::string& path) {
    return GetFileAttributesW(file_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_directory(const std::string& path) {
    auto attributes = followed_attributes(path);
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_regular_file(const std::string& path) {
    auto attributes = followed_attributes(path);
    return attributes && !(*attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

std::optional<std::string> read_whole_file(const std::string& path, bool no_follow) {
    // With no_follow the link itself is opened, not its target. The check below then looks at the
    // open handle, so the path cannot be swapped between check and read.
    Handle file(
        open_file(path, GENERIC_READ, OPEN_EXISTING, no_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0));
    if (!file.ok()) {
        DWORD error = GetLastError();
        if (is_missing(error)) return std::nullopt;
        fail(error, path);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    bool known = GetFileInformationByHandle(file.h, &info);
    if (no_follow && known && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        throw FileError(ELOOP, "a link is not read: '" + path + "'");
    }
    uint64_t length = known ? (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow : 0;
    std::string out;
    // Reserved before the sizing below, so the spare room is still there after the string is cut
    // to the bytes read.
    out.reserve(static_cast<size_t>(length) + 1 + READ_SPARE);
    // The extra byte saves a doubling: a file of 100 bytes gets 101, the first read fills 100, and
    // the next finds the end. An empty or unknown length starts with 64 KB.
    out.resize(length > 0 ? static_cast<size_t>(length) + 1 : 65536);
    out.resize(read_to_end(file.h, out, 0, path));
    return out;
}

void append_to_file(const std::string& path, const std::string& bytes) {
    // FILE_WRITE_DATA is needed to set the end of the file back after a short write. With it the
    // handle no longer appends by itself, so the offset below has to ask for that.
    Handle file(open_file(path, FILE_APPEND_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES,
                          OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!file.ok()) fail(GetLastError(), path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file.h, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        throw FileError(ELOOP, "a link is not written through: '" + path + "'");
    }
    // Offsets of all ones write at the end of the file as it is then, as O_APPEND does.
    OVERLAPPED at_end{};
    at_end.Offset = at_end.OffsetHigh = 0xFFFFFFFF;
    DWORD written = 0;
    bool ok = WriteFile(file.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at_end);
    // Taken at once, before the cleanup calls below can overwrite it.
    DWORD error = GetLastError();
    if (ok && written == bytes.size()) {
        close_checked(file, path);
        return;
    }
    // A short write leaves no torn line, unless another writer appended since.
    LARGE_INTEGER size{};
    if (written > 0 && GetFileSizeEx(file.h, &size)) {
        FILE_END_OF_FILE_INFO end{};
        // If 300 of 500 bytes went onto a file of 1,000, its size is now 1,300 and is set back to
        // 1,000.
        end.EndOfFile.QuadPart = size.QuadPart - written;
        SetFileInformationByHandle(file.h, FileEndOfFileInfo, &end, sizeof end);
    }
    // A write that succeeds but comes out short is treated as a full disk too.
    if (ok || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        throw FileError(ENOSPC, win::error_text(ERROR_DISK_FULL) + ": '" + path + "'");
    }
    fail(error, path);
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : data_(other.data_), capacity_(other.capacity_), size_(other.size_) {
    // The pages have one owner: a null pointer keeps the moved-from object from freeing them.
    other.data_ = nullptr;
    other.capacity_ = 0;
}

FileBytes::~FileBytes() {
    // MEM_RELEASE requires a size of 0 and the address VirtualAlloc gave; it frees the whole
    // block.
    if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
}

std::optional<FileBytes> read_file_bytes(const std::string& path) {
    Handle file(open_file(path, GENERIC_READ, OPEN_EXISTING));
    if (!file.ok()) {
        DWORD error = GetLastError();
        if (is_missing(error)) return std::nullopt;
        fail(error, path);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.h, &size)) fail(GetLastError(), path);
    // Fresh pages come zeroed; a file that grows past the spare room is refused, not cut.
    size_t capacity = static_cast<size_t>(size.QuadPart) + READ_SPARE;
    void* memory = VirtualAlloc(nullptr, capacity, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (memory == nullptr) fail(GetLastError(), path);
    // From here `out` owns the pages, so the errors thrown below free them.
    FileBytes out(static_cast<char*>(memory), capacity);
    for (;;) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(out.capacity_ - out.size_, 1u << 30));
        DWORD n = 0;
        if (!ReadFile(file.h, out.data_ + out.size_, chunk, &n, nullptr))
            fail(GetLastError(), path);
        if (n == 0) return out;
        out.size_ += n;
        // With no room left the next read would ask for 0 bytes and look like the end. A file of
        // 1,000 bytes gets room for 66,536: growth to 66,535 is still read whole, and reaching
        // 66,536 is refused.
        if (out.size_ == out.capacity_)
            throw FileError(EFBIG, "file grew while read: '" + path + "'");
    }
}

void replace_file_atomically(const std::string& path, const std::string& bytes) {
    std::string_view part = bytes;
    // The span points at the local view, which lives until the call returns.
    replace_file_atomically(path, std::span(&part, 1));
}

void replace_file_atomically(const std::string& path, std::span<const std::string_view> parts) {
    // A read-only file stays as it is, as it would for a write in place.
    DWORD attributes = GetFileAttributesW(file_path(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        fail(ERROR_ACCESS_DENIED, path);
    }
    std::string temp = write_temp_beside(path, parts);
    // The write-through flag makes the call wait until the move is on disk. Until it succeeds the
    // old file stays in place, and a failure removes the temporary one.
    if (!MoveFileExW(file_path(temp).c_str(), file_path(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        DeleteFileW(file_path(temp).c_str());
        fail2(error, temp, path);
    }
    // The rename brings the temporary file's hidden attribute along, so the attributes read at the
    // start are put back without it.
    SetFileAttributesW(file_path(path).c_str(), attributes == INVALID_FILE_ATTRIBUTES
                                                    ? FILE_ATTRIBUTE_NORMAL
                                                    : attributes & ~FILE_ATTRIBUTE_HIDDEN);
}

void write_new_file(const std::string& path, const std::string& bytes, unsigned mode) {
    Handle file(open_file(path, GENERIC_WRITE, CREATE_NEW));
    // Reported before the try block, so a file that already had this name is not deleted by the
    // cleanup.
    if (!file.ok()) fail(GetLastError(), path);
    try {
        write_all(file.h, bytes.data(), bytes.size(), path);
        close_checked(file, path);
    } catch (...) {
        DeleteFileW(file_path(path).c_str());
        throw;
    }
    // 0200 is the owner's write bit: 0444 makes the file read-only, 0644 leaves it writable. It
    // comes last because DeleteFileW refuses a read-only file, which would defeat the cleanup
    // above.
    if ((mode & 0200) == 0) SetFileAttributesW(file_path(path).c_str(), FILE_ATTRIBUTE_READONLY);
}

// A named mutex per folder stands for the lock: nothing is written into the folder, and a holder
// that dies releases it. The name is a digest of the path in upper case (Windows paths ignore
// case; mutex names do not). Handles fit in 32 bits, also in 64-bit processes.
FolderLock::FolderLock(const std::string& folder) : fd(-1) {
    std::wstring path = win::wide(folder);
    // With the upper case below, C:/Data and c:\data ask for the same mutex.
    for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
    CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    // The prefix limits the lock to processes of the same login session. A digest is used because
    // a mutex name may hold no backslash after its prefix.
    std::wstring name = L"Local\\kelbrin-lock-" + std::to_wstring(std::hash<std::wstring>{}(path));
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    // No lock is held then: fd stays -1 and the destructor has nothing to release.
    if (mutex == nullptr) return;
    DWORD waited = WaitForSingleObject(mutex, INFINITE);
    // WAIT_ABANDONED also grants the mutex, after a holder ended without releasing it.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return;
    }
    fd = static_cast<int>(reinterpret_cast<intptr_t>(mutex));
}

FolderLock::~FolderLock() {
    if (fd < 0) return;
    HANDLE mutex = reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
    // Only the thread that took a mutex can release it, so the lock must be destroyed on the
    // thread that made it.
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

void create_folders(const std::string& path) {
    if (path.empty() || is_directory(path)) return;
    std::string parent = folder_part(path);
    // Parents are made first. The recursion stops at a folder that exists, at an empty parent, or
    // at a path that is its own parent.
    if (!parent.empty() && parent != path) create_folders(parent);
    if (CreateDirectoryW(file_path(path).c_str(), nullptr)) return;
    DWORD error = GetLastError();
    // Another process may have made the folder since the check above, which is fine; a file with
    // that name is still an error.
    if (error == ERROR_ALREADY_EXISTS && is_directory(path)) return;
    fail(error, path);
}

void rename_no_replace(const std::string& from, const std::string& to) {
    // Without flags the call neither replaces an existing target nor copies to another volume;
    // both are reported as failures.
    if (!MoveFileExW(file_path(from).c_str(), file_path(to).c_str(), 0)) {
        fail2(GetLastError(), from, to);
    }
}

void copy_file_exclusive(const std::string& from, const std::string& to, bool keep_mtime) {
    // The backup flag lets a folder open as well, so that it is refused below as EISDIR and not as
    // denied access.
    Handle source(open_file(from, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (!source.ok()) fail(GetLastError(), from);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(source.h, &info)) fail(GetLastError(), from);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) throw FileError(EISDIR, "'" + from + "'");
    // Fails if the target exists, and does so outside the try block, so that file is left alone.
    Handle target(open_file(to, GENERIC_WRITE, CREATE_NEW));
    if (!target.ok()) fail(GetLastError(), to);
    try {
        std::string buffer(1 << 16, '\0');
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(source.h, buffer.data(), static_cast<DWORD>(buffer.size()), &n,
                          nullptr)) {
                fail(GetLastError(), from);
            }
            if (n == 0) break;
            write_all(target.h, buffer.data(), n, to);
        }
        // Set after the last write, which would otherwise change the time again. The null leaves
        // the creation time as it is.
        if (keep_mtime &&
            !SetFileTime(target.h, nullptr, &info.ftLastAccessTime, &info.ftLastWriteTime)) {
            fail(GetLastError(), to);
        }
        if (!FlushFileBuffers(target.h)) fail(GetLastError(), to);
        close_checked(target, to);
    } catch (...) {
        CloseHandle(target.h);
        target.h = INVALID_HANDLE_VALUE;
        DeleteFileW(file_path(to).c_str());
        throw;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesW(file_path(to).c_str(), FILE_ATTRIBUTE_READONLY);
    }
}

void move_file_no_replace(const std::string& from, const std::string& to) {
    if (MoveFileExW(file_path(from).c_str(), file_path(to).c_str(), 0)) return;
    DWORD error = GetLastError();
    // Only a target on another volume leads to the copy; an existing target, for one, is reported.
    if (error != ERROR_NOT_SAME_DEVICE) fail2(error, from, to);
    copy_file_exclusive(from, to, true);
    // The source goes only after the copy has been flushed and closed. If this fails, both files
    // remain and the error names the source.
    if (!DeleteFileW(file_path(from).c_str())) fail(GetLastError(), from);
}

}  // namespace kelbrin
