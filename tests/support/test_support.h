// Per-test temporary folders and file helpers shared by the unit and window tests.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/due.h"

namespace kelbrin::test {

// A fresh folder under the system's temporary folder, removed with its content at destruction.
struct TempDir {
    TempDir();
    // An existing folder, taken as it is and left in place at destruction.
    explicit TempDir(std::string existing);
    // A fresh folder under another parent folder (another file system, for example).
    struct Under {
        std::string parent;
    };
    explicit TempDir(Under where);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
    bool owned = true;
    std::string operator/(const std::string& name) const;
};

// A tmpfs of `bytes` (rounded up to whole pages) mounted on a fresh folder, in a mount namespace
// of this process's own, so that it goes away with the process even after a crash. Needs root:
// without the right, `path` stays empty and `error` says why.
struct SmallDisk {
    explicit SmallDisk(size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    // Takes every free page with a filler file; pages that files have begun keep their room.
    void fill();
    // Gives the filler's pages back.
    void unfill();
    std::string path;
    std::string error;

  private:
    TempDir under_;
};

// Points the program's logs, settings and journal of this test into `root` (made fresh): on
// POSIX through TMPDIR, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and HOME; on Windows through
// TMP, TEMP and LOCALAPPDATA, with the settings key removed from the registry.
void isolate_user_folders(const std::string& root);

// Sets or removes a variable of this process's environment.
void set_environment(const std::string& name, const std::string& value);
void unset_environment(const std::string& name);

// Where the program writes the diagnostic log and the journal in the isolated folders.
std::string diagnostic_log_file();
std::string journal_file();

// The settings value as the program keeps it in the isolated folders: on POSIX the file
// Ostvale/Kelbrin/value of the configuration folder, on Windows the REG_SZ value "value" of
// HKEY_CURRENT_USER\Software\Ostvale\Kelbrin. Written and read here without the program's
// own store, so that a fault its writer and reader share shows. "" when there is none.
void write_stored_value(const std::string& text);
std::string stored_value();

// The path (UTF-8 by convention) as the file system functions of the standard library take it.
std::filesystem::path file_system_path(const std::string& path);

void write_file(const std::string& path, const std::string& bytes);
// Writes the file, making its folders first.
void make_file(const std::string& path, const std::string& bytes = "");
std::string read_file(const std::string& path);
bool exists(const std::string& path);
void make_dirs(const std::string& path);
// The names of the folder's entries (UTF-8), sorted.
std::vector<std::string> names_in(const std::string& folder);

// Runs `work` in a child process that cannot override permission bits: as root, the child
// switches to the user and group nobody (65534) first. Gives what `work` returned, or nullopt
// when the child could not switch or did not end normally.
std::optional<std::string> run_unprivileged(const std::function<std::string()>& work);

// The lines of the current diagnostic log (code page 932 decoded, line ends removed), messages
// only: the time and line fields cut off.
std::vector<std::string> log_messages();

// The entries of the operation journal (code page 932 decoded, the two header lines skipped),
// messages only: the time stamp and its tab cut off. Empty while there is no journal file.
std::vector<std::string> journal_entries();

// The diagnostic messages written since `before` of them were there.
std::vector<std::string> lines_since(size_t before);

// The journal's last entry ("" with none).
std::string last_entry();

// Linux: true once the process `pid` has a file open in the folder (a copy under way there,
// named or not).
bool has_file_open_in(int pid, const std::string& folder);

// The threads this process has now (a walk's helpers that outlive it show here).
size_t thread_count();

// Every task below `folder` that the filter lets through on `today`, as one walk
// (for_each_task) gives them: in walk order.
std::vector<std::string> walked_tasks(const std::string& folder, std::string_view filter,
                                      Date today);
// The same by `walks` walks sharing the tree (for_each_task_shared), all their tasks sorted;
// nullopt when they refuse the filter.
std::optional<std::vector<std::string>> shared_walks_tasks(const std::string& folder,
                                                           std::string_view filter, Date today,
                                                           size_t walks);

// A stand-in for the desktop launcher, first on PATH while it lives: it records the number of its
// arguments and then the arguments, one per line, to a file. PATH is restored at destruction.
class LauncherStandIn {
  public:
    explicit LauncherStandIn(const std::string& folder);
    ~LauncherStandIn();
    LauncherStandIn(const LauncherStandIn&) = delete;
    LauncherStandIn& operator=(const LauncherStandIn&) = delete;
    // The arguments of the next launch, waiting for the detached launcher (empty when none came
    // within 30 s); its record is removed, ready for the launch after it.
    std::vector<std::string> next_launch();
    // The same with the number of arguments first.
    std::vector<std::string> next_launch_counted();
    // Whether a launch's record waits to be read, without waiting for one.
    bool launched() const;

  private:
    std::string record_;
    std::string old_path_;
};

}  // namespace kelbrin::test
