// Windows: what is at a path, looked at without changing anything.
#include <windows.h>

#include "platform/files.h"
#include "platform/files_common.h"
#include "platform/paths.h"
#include "platform/win/files_internal.h"
#include "platform/win/win_text.h"

namespace kelbrin {

using win::fail;
using win::file_path;
using win::Handle;
using win::is_missing;
using win::open_file;
using win::ticks;

namespace {

// The attributes of what the path names, links followed; nullopt when nothing is there.
std::optional<DWORD> followed_attributes(const std::string& path) {
    // Asking for attributes alone needs no right to the data, and the backup flag is what lets
    // CreateFileW open a folder. A link whose target is gone gives nullopt, and so does a failure
    // such as denied access.
    Handle file(open_file(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.ok() || !GetFileInformationByHandle(file.h, &info)) return std::nullopt;
    return info.dwFileAttributes;
}

}  // namespace

namespace win {

uint64_t ticks(const FILETIME& time) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4,294,967,301.
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace win

// Looks at the link itself, so a link with a missing target still counts as existing. An error of
// another kind, such as denied access, also reads as false.
bool path_exists(const std::string& path) {
    return GetFileAttributesW(file_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool path_exists_checked(const std::string& path) {
    if (GetFileAttributesW(file_path(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    DWORD error = GetLastError();
    // Only the two "not found" errors mean absence; another one leaves the question open and is
    // reported instead.
    if (is_missing(error)) return false;
    fail(error, path);
}

std::time_t modification_time(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Reads the entry without opening the file; for a link this is the link's own time.
    if (!GetFileAttributesExW(file_path(path).c_str(), GetFileExInfoStandard, &data)) {
        fail(GetLastError(), path);
    }
    // File times count 100 ns from 1601; the Unix epoch lies 11,644,473,600 s later.
    constexpr uint64_t EPOCH_TICKS = 116444736000000000ULL;
    // 116,444,736,010,000,000 ticks less the epoch leave 10,000,000, which is 1 second; fractions
    // of a second are dropped.
    return static_cast<std::time_t>((ticks(data.ftLastWriteTime) - EPOCH_TICKS) / 10'000'000);
}

bool is_symbolic_link(const std::string& path) {
    DWORD attributes = GetFileAttributesW(file_path(path).c_str());
    // The failure value has all its bits set and would pass the reparse test, so it is ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::optional<FileIdentity> file_identity(const std::string& path) {
    Handle file(open_file(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.ok() || !GetFileInformationByHandle(file.h, &info)) return std::nullopt;
    // The volume's serial number and the file's index together name the file, not the path: two
    // hard links give equal pairs, and so do a link and its target.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<std::string> resolved_path(const std::string& path) {
    Handle file(open_file(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (!file.ok()) return std::nullopt;
    std::wstring resolved(32768, L'\0');
    DWORD n = GetFinalPathNameByHandleW(file.h, resolved.data(), DWORD(resolved.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // On success the count leaves out the ending NUL; when the buffer is too small it is the size
    // needed, so a count of 32,768 or more means nothing usable was written.
    if (n == 0 || n >= resolved.size()) return std::nullopt;
    resolved.resize(n);
    std::string text = win::narrow(resolved);
    // The final name comes with the long-path prefix: the path as a user writes it.
    if (text.starts_with("\\\\?\\UNC\\")) return "\\\\" + text.substr(8);
    // The network form starts with this prefix too and so has to be tested first:
    // \\?\UNC\server\share becomes \\server\share, and \\?\C:\a becomes C:\a.
    if (text.starts_with("\\\\?\\")) return text.substr(4);
    return text;
}

std::optional<std::string> folder_listing_error(const std::string& folder) {
    WIN32_FIND_DATAW found;
    // Starting a search needs the right to list the folder, which opening it for its attributes
    // would not test.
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
    // A missing path is an answer, not an error: it gives nullopt just as a found one does. Text
    // comes back only when the lookup itself failed.
    return is_missing(error) ? std::nullopt : std::optional(win::error_text(error));
}

bool is_empty_folder(const std::string& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(file_path(join_path(folder, "*")).c_str(), FindExInfoBasic,
                                     &found, FindExSearchNameMatch, nullptr, 0);
    // A folder that cannot be listed is not reported as empty.
    if (search == INVALID_HANDLE_VALUE) return false;
    bool empty = true;
    do {
        std::wstring_view name = found.cFileName;
        // The folder's own entries "." and ".." do not count; the first other name ends the loop.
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
    // With no attributes at all the answer is false, so a missing path is not taken for a file.
    return attributes && !(*attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool exists_through_links(const std::string& path) {
    // Differs from path_exists for a link whose target is gone: false here, true there.
    return followed_attributes(path).has_value();
}

}  // namespace kelbrin
