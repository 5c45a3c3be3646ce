// The Linux side of the tests' shares, which shell scripts (support/share_side.sh,
// support/smb_share.sh) run: each command writes its answer to a reply file, which the caller
// waits for, as a test under Wine can start a Linux program but not wait for it.
#pragma once
#include <string>
#include <vector>

namespace kelbrin::test {

#ifdef _WIN32
constexpr bool ON_WINE = true;
#else
constexpr bool ON_WINE = false;
#endif

// The path as the Linux side sees it: on Windows Wine's conversion (empty outside Wine), on
// Linux the path itself.
std::string side_path(const std::string& path);

// Runs `script` REPLY `args`... on the Linux side, its reply file in the folder `replies`, and
// gives the reply without its line end: empty when none came within 30 s.
std::string ask_share_side(const std::string& script, const std::string& replies,
                           const std::vector<std::string>& args);

}  // namespace kelbrin::test
