// Where the program keeps its files: the temporary folder of the diagnostic log, the data
// folder of the journal, the configuration folder of the settings store, the resources.
#pragma once
#include <optional>
#include <string>

namespace kelbrin {

// $TMPDIR, else an absolute $XDG_RUNTIME_DIR, else /tmp/kelbrin-<uid> (made 0700, checked to be
// ours); nullopt when that private folder cannot be had safely.
std::optional<std::string> user_temp_dir();

// The XDG_* variables count only when they hold an absolute path, as the XDG base directory
// rules say: a relative one is ignored for the default below $HOME.

// $XDG_DATA_HOME, else $HOME/.local/share; nullopt with neither.
std::optional<std::string> user_data_dir();

// $XDG_CONFIG_HOME, else $HOME/.config; nullopt with neither.
std::optional<std::string> user_config_dir();

// The process's working folder ("" when it cannot be had: it was removed, for instance).
std::string current_dir();

// The folder of the running program's file ("" when it cannot be known).
std::string program_dir();

// The folder that holds the program's resources: <exe>/resources in the build tree,
// <prefix>/share/kelbrin when installed, else the current working directory.
std::string resource_dir();

// The resource folder joined with a relative path.
std::string get_resource_path(const std::string& relative_path);

}  // namespace kelbrin
