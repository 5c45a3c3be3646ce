// Per-test temporary folders and file helpers shared by the unit and window tests.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelbrin::test {

// A fresh folder under the system's temporary folder, removed with its content at destruction.
struct TempDir {
    TempDir();
    // An existing folder, taken as it is and left in place at destruction.
    explicit TempDir(std::string existing);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
    bool owned = true;
    std::string operator/(const std::string& name) const;
};

// Points TMPDIR, XDG_CONFIG_HOME, XDG_DATA_HOME and HOME into `root` (made fresh), so that the
// program's logs, settings and journal of this test live there.
void isolate_user_folders(const std::string& root);

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);
void make_dirs(const std::string& path);

// Runs `work` in a child process that cannot override permission bits: as root, the child
// switches to the user and group nobody (65534) first. Gives what `work` returned, or nullopt
// when the child could not switch or did not end normally.
std::optional<std::string> run_unprivileged(const std::function<std::string()>& work);

// The lines of the current diagnostic log (code page 932 decoded, line ends removed), messages
// only: the time and line fields cut off.
std::vector<std::string> log_messages();

}  // namespace kelbrin::test
