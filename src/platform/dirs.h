// Where the program keeps its files: the temporary folder of the diagnostic log, the data
// folder of the journal, the configuration folder of the settings store, the resources.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/paths.h"

namespace kelbrin {

// Linux: $TMPDIR, else an absolute $XDG_RUNTIME_DIR, else /tmp/kelbrin-<uid> (made 0700, checked
// to be ours); nullopt when that private folder cannot be had safely. Windows: GetTempPathW
// (%TMP%, %TEMP%, ...) without its trailing separator; nullopt when it fails.
std::optional<std::string> user_temp_dir();

// Linux: the XDG_* variables count only when they hold an absolute path, as the XDG base
// directory rules say: a relative one is ignored for the default below $HOME.

// Linux: $XDG_DATA_HOME, else $HOME/.local/share; nullopt with neither. Windows: %LOCALAPPDATA%;
// nullopt without it.
std::optional<std::string> user_data_dir();

// What a message says when user_data_dir has no folder: the variables it looks at are unset.
#ifdef _WIN32
inline constexpr const char* DATA_DIR_UNSET = "LOCALAPPDATA is unset";
#else
inline constexpr const char* DATA_DIR_UNSET = "XDG_DATA_HOME and HOME are unset";
#endif

// $XDG_CONFIG_HOME, else $HOME/.config; nullopt with neither. Linux only: Windows keeps the
// settings in the registry.
std::optional<std::string> user_config_dir();

// $XDG_CACHE_HOME, else $HOME/.cache; nullopt with neither. Linux only: the folder of files made
// anew from others, such as the journal's copy for reading.
std::optional<std::string> user_cache_dir();

// The folder of the program's own files below one of the user's folders above: `base` joined with
// the maker's folder "Ostvale" and the program's "Kelbrin". Windows' registry key of the settings
// is named alike below "Software".
inline std::string own_folder(std::string_view base) {
    return join_path(join_path(base, "Ostvale"), "Kelbrin");
}

// The process's working folder ("" when it cannot be had: it was removed, for instance).
std::string current_dir();

// The folder of the running program's file ("" when it cannot be known).
std::string program_dir();

// The folder that holds the program's resources: the folder "resources" beside the program (the
// build tree; on Windows also the installed program), on Linux <prefix>/share/kelbrin when
// installed, else the current working directory.
std::string resource_dir();

// The resource folder joined with a relative path.
std::string get_resource_path(const std::string& relative_path);

}  // namespace kelbrin
