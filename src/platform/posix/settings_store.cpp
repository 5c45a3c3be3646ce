/*
 * Keeps one text value in a file of the user's configuration folder, where reading turns a
 * FileError into a status and writing lets it reach the caller.
 */
#include "platform/settings_store.h"

#include <cerrno>

#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kelbrin {

// An empty result means there is no configuration folder; both callers test for it.
std::string store_value_path() {
    auto config = user_config_dir();
    if (!config) return "";
    return join_path(own_folder(*config), "value");
}

StoreRead read_store_value() {
    std::string path = store_value_path();
    if (path.empty()) return {StoreStatus::missing, "FileNotFoundError"};
    try {
        auto text = read_whole_file(path);
        if (!text) return {StoreStatus::missing, "FileNotFoundError"};
        // An editor ends the file with a line end, which is no part of the value.
        if (text->ends_with('\n')) text->resize(text->size() - (text->ends_with("\r\n") ? 2 : 1));
        // At most one line end is gone by now: "a\r\n" gives "a", "a\n\n" gives "a\n".
        return {StoreStatus::ok, *text};
    } catch (const FileError& e) {
        // A path component that is no folder means no value can be stored there.
        if (e.error_number == ENOTDIR) return {StoreStatus::missing, "FileNotFoundError"};
        return {StoreStatus::failed, e.what()};
    }
}

void write_store_value(const std::string& text) {
    std::string path = store_value_path();
    if (path.empty()) throw FileError(ENOENT, "no configuration folder: HOME is not set");
    create_folders(folder_part(path));
    replace_file_atomically(path, text);
}

}  // namespace kelbrin
