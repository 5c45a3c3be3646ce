// Windows: files replaced atomically through temporary files, the temporary files that killed
// writers left, and the folder lock of writers that take turns.
#include <windows.h>

#include <chrono>
#include <functional>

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
using win::open_file;
using win::remove_stale_temps;
using win::ticks;
using win::write_all;

namespace {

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

// How long ago the file time lies, in whole seconds (negative for a time to come).
std::chrono::seconds unwritten_for(const FILETIME& written) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    return std::chrono::floor<std::chrono::seconds>(
        Ticks(static_cast<int64_t>(ticks(now)) - static_cast<int64_t>(ticks(written))));
}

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

}  // namespace

namespace win {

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
        if (plain && is_stale_temp(name, unwritten_for(found.ftLastWriteTime), idle)) {
            DeleteFileW(file_path(join_path(folder, name)).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace win

bool process_runs(unsigned long pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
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

}  // namespace kelbrin
