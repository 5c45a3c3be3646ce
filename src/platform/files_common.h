// What the Linux and the Windows file services share; for them alone, not for their callers.
#pragma once
#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/files.h"

namespace kelbrin {

// Room kept after a file's bytes as read, so that a caller may rewrite them in place.
inline constexpr size_t READ_SPARE = 65536;

[[noreturn]] inline void fail_not_regular(const std::string& path) {
    throw FileError(EINVAL, "Not a regular file: '" + path + "'");
}

}  // namespace kelbrin
