// The walk's folders on Windows: paths, each listed by FindFirstFileExW with the basic
// information and large fetches, which bring every entry's attributes with the listing.
#include <windows.h>

#include "platform/paths.h"
#include "platform/walk.h"
#include "platform/win/win_text.h"

namespace kelbrin {
namespace {

// Errors of the file system itself, as opposed to a folder that is not there or not ours.
bool file_system_failed(DWORD error) {
    // Codes not listed, such as ERROR_ACCESS_DENIED, concern the one folder and become cannot_list
    // in failure().
    switch (error) {
        case ERROR_NETNAME_DELETED:
        case ERROR_UNEXP_NET_ERR:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_BAD_NET_RESP:
        case ERROR_NETWORK_UNREACHABLE:
        case ERROR_HOST_UNREACHABLE:
        case ERROR_CONNECTION_ABORTED:
        case ERROR_VC_DISCONNECTED:
        case ERROR_SEM_TIMEOUT:
        case ERROR_NOT_READY:
        case ERROR_IO_DEVICE:
        case ERROR_CRC:
        case ERROR_GEN_FAILURE:
            return true;
        default:
            return false;
    }
}

WalkOutcome failure(DWORD error) {
    return {file_system_failed(error) ? WalkStatus::failed : WalkStatus::cannot_list,
            static_cast<int>(error)};
}

bool is_dot(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// The directory bit is tested first, so a link to a file is a plain file; only a directory that is
// a reparse point becomes folder_link.
EntryKind kind_of_attributes(DWORD attributes) {
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return EntryKind::file;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::folder_link;
    return EntryKind::folder;
}

}  // namespace

std::string walk_error_text(int error) {
    return win::error_text(static_cast<unsigned long>(error));
}

WalkFolder::~WalkFolder() = default;

// The moved-from folder must read as closed, since the flag alone says whether a folder is open.
WalkFolder::WalkFolder(WalkFolder&& other) noexcept
    : path_(std::move(other.path_)), open_(other.open_) {
    other.open_ = false;
}

WalkFolder& WalkFolder::operator=(WalkFolder&& other) noexcept {
    path_ = std::move(other.path_);
    open_ = other.open_;
    other.open_ = false;
    return *this;
}

bool WalkFolder::is_open() const {
    return open_;
}

// There is no system handle to release: a folder is a path and a flag, and the path stays.
void WalkFolder::close() {
    open_ = false;
}

// Opening only records the path and asks nothing of the system, so a folder that does not exist is
// first noticed when list_walk_folder() searches it.
WalkOutcome open_walk_top(const std::string& path, WalkFolder& folder) {
    // An empty path names no folder; its listing pattern would list the current one.
    if (path.empty()) {
        folder.close();
        return {WalkStatus::cannot_list, ERROR_PATH_NOT_FOUND};
    }
    folder.path_ = path;
    folder.open_ = true;
    return {};
}

WalkOutcome open_walk_subfolder(const WalkFolder& parent, const char* name, WalkFolder& folder) {
    folder.path_ = join_path(parent.path_, name);
    folder.open_ = true;
    return {};
}

// Copying the path is enough for an independent folder, as there is no handle or read position to
// share.
WalkOutcome duplicate_walk_folder(const WalkFolder& from, WalkFolder& folder) {
    folder.path_ = from.path_;
    folder.open_ = true;
    return {};
}

// On failure midway the entries found so far stay in the listing, so the outcome has to be checked
// as well.
WalkOutcome list_walk_folder(const WalkFolder& folder, Listing& listing, bool) {
    listing.clear();
    WIN32_FIND_DATAW entry;
    std::wstring pattern = win::file_path(join_path(folder.path_, "*"));
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // A drive's root has no "." entry: empty, it lists nothing at all.
        return error == ERROR_FILE_NOT_FOUND ? WalkOutcome{} : failure(error);
    }
    do {
        // In a do-while loop, continue still evaluates the condition, so the search moves on to
        // the next entry.
        if (is_dot(entry.cFileName)) continue;
        listing.add(win::narrow(entry.cFileName), kind_of_attributes(entry.dwFileAttributes));
    } while (FindNextFileW(find, &entry));
    // Read before FindClose, which may overwrite the last error. FindNextFileW returns false both
    // at the end and on failure; only ERROR_NO_MORE_FILES means that the listing is complete.
    DWORD error = GetLastError();
    FindClose(find);
    return error == ERROR_NO_MORE_FILES ? WalkOutcome{} : failure(error);
}

// Touches the outcome only when the file system itself failed. An entry that is gone or may not be
// queried is reported as a file, so that it is not taken for a folder to enter.
EntryKind entry_kind(const WalkFolder& folder, const char* name, WalkOutcome& outcome) {
    DWORD attributes = GetFileAttributesW(win::file_path(join_path(folder.path_, name)).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return kind_of_attributes(attributes);
    WalkOutcome why = failure(GetLastError());
    if (why.status != WalkStatus::failed) return EntryKind::file;
    outcome = why;
    return EntryKind::unknown;
}

FolderSite walk_folder_site(const WalkFolder& folder) {
    std::wstring path = win::file_path(join_path(folder.path_, ""));
    wchar_t root[MAX_PATH];
    if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH)) return FolderSite::unknown;
    // A fixed disk gives the same answer as a failed lookup, unknown; only a network drive is
    // reported as a share.
    switch (GetDriveTypeW(root)) {
        case DRIVE_REMOTE:
            return FolderSite::share;
        case DRIVE_FIXED:
        case DRIVE_UNKNOWN:
        case DRIVE_NO_ROOT_DIR:
            return FolderSite::unknown;
        default:
            return FolderSite::local_disk;  // removable drives, CDs, RAM disks
    }
}

// The number asked for does not matter: open folders hold no handles, and list_walk_folder()
// closes its search before it returns.
bool walk_handles_available(size_t) {
    return true;
}

}  // namespace kelbrin
