// What the Linux and the Windows file services share; for them alone, not for their callers.
#pragma once
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/paths.h"

namespace kelbrin {

// Room kept after a file's bytes as read, so that a caller may rewrite them in place.
inline constexpr size_t READ_SPARE = 65536;

// How long a copy's temporary file must have gone unwritten before another copy into its folder
// takes it for one that a killed writer left.
inline constexpr std::chrono::seconds STALE_COPY_IDLE = std::chrono::hours(1);

// True while a process of that number runs on this machine.
bool process_runs(unsigned long pid);

// True when the temporary file's writer no longer runs here and nobody wrote the file for
// `idle`: a writer on another machine of a share has a process number that means nothing here,
// but keeps its file written. `unwritten`: how long ago the file was last written.
inline bool is_stale_temp(std::string_view entry, std::chrono::seconds unwritten,
                          std::chrono::seconds idle) {
    auto writer = temp_name_writer(entry);
    return writer && !process_runs(*writer) && unwritten >= idle;
}

[[noreturn]] inline void fail_not_regular(const std::string& path) {
    throw FileError(EINVAL, "Not a regular file: '" + path + "'");
}

}  // namespace kelbrin
