// What the Windows file services' files share: open handles, writes and reads of open files,
// and the temporary files that new files are written as. For those files alone, not for their
// callers.
#pragma once
#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kelbrin::win {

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

HANDLE open_file(const std::string& path, DWORD access, DWORD disposition, DWORD flags = 0);

bool is_missing(DWORD error);

// True for an open handle to a file on disk that is no folder (not a pipe, console or device).
bool is_regular_handle(HANDLE file);

void write_all(HANDLE file, const char* data, size_t size, const std::string& path);

void close_checked(Handle& file, const std::string& path);

// Hands the rest of the file to `take` in pieces of up to 64 KB, in constant memory.
void read_pieces(HANDLE file, const std::string& path,
                 const std::function<void(std::string_view)>& take);

// A new hidden temporary file beside the path (TEMP_NAME_START, the process number and a
// counter), open for writing; gives its name. A failure names the path asked for: the
// temporary name means nothing to the user.
HANDLE create_temp_beside(const std::string& path, std::string& temp);

// 100-nanosecond ticks since 1601, as file times count.
uint64_t ticks(const FILETIME& time);

// Removes the temporary files that writers killed before their rename left in the folder.
void remove_stale_temps(const std::string& folder, std::chrono::seconds idle);

}  // namespace kelbrin::win
