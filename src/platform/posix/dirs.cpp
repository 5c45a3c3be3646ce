/*
 * Works out the user's folders and the program's resource folder from environment variables and
 * the executable's place. The data, configuration and cache folders share home_relative, which
 * only builds a path and creates nothing; user_temp_dir alone may create its folder.
 */
#include "platform/dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/environment.h"
#include "platform/paths.h"

namespace kelbrin {
namespace {

// An XDG_* variable's value when it is an absolute path: a relative one would name a folder
// relative to wherever the program was started.
std::optional<std::string> xdg_value(const char* name) {
    auto value = environment_value(name);
    if (value && value->starts_with('/')) return value;
    return std::nullopt;
}

std::optional<std::string> home_relative(const char* xdg_name, const char* below_home) {
    if (auto value = xdg_value(xdg_name)) return value;
    if (auto home = environment_value("HOME")) return join_path(*home, below_home);
    return std::nullopt;
}

bool is_private_folder(const std::string& path) {
    // lstat does not follow a symbolic link, so a link at this name fails the folder test. A mode
    // of 0750 fails too, as 0750 & 077 leaves 050.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

std::optional<std::string> user_temp_dir() {
    if (auto value = environment_value("TMPDIR")) return value;
    if (auto value = xdg_value("XDG_RUNTIME_DIR")) return value;
    std::string path = "/tmp/kelbrin-" + std::to_string(getuid());
    // The result is ignored because the folder usually exists from an earlier run; the check below
    // decides whether it can be used.
    mkdir(path.c_str(), 0700);
    if (!is_private_folder(path)) return std::nullopt;
    return path;
}

std::optional<std::string> user_data_dir() {
    return home_relative("XDG_DATA_HOME", ".local/share");
}

std::optional<std::string> user_config_dir() {
    return home_relative("XDG_CONFIG_HOME", ".config");
}

std::optional<std::string> user_cache_dir() {
    return home_relative("XDG_CACHE_HOME", ".cache");
}

std::string current_dir() {
    std::error_code ec;
    std::string current = std::filesystem::current_path(ec).string();
    return ec ? "" : current;
}

std::string program_dir() {
    std::error_code ec;
    // This link leads to the running executable, whatever the working folder or the name it was
    // started by.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? "" : exe.parent_path().string();
}

std::string resource_dir() {
    std::error_code ec;
    if (std::string program = program_dir(); !program.empty()) {
        std::filesystem::path dir = program;
        // With the program in /opt/k/bin, this tries /opt/k/bin/resources, then
        // /opt/k/share/kelbrin. Passing ec makes a candidate that cannot be examined count as
        // absent instead of throwing.
        for (const auto& candidate : {dir / "resources", dir.parent_path() / "share" / "kelbrin"}) {
            if (std::filesystem::is_directory(candidate, ec)) return candidate.string();
        }
    }
    return std::filesystem::current_path(ec).string();
}

std::string get_resource_path(const std::string& relative_path) {
    return join_path(resource_dir(), relative_path);
}

}  // namespace kelbrin
