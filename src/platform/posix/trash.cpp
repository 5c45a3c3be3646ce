#include "platform/trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/clock.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kelbrin {
namespace {

[[noreturn]] void fail(int error_number, const std::string& what) {
    throw FileError(error_number, std::string(std::strerror(error_number)) + ": '" + what + "'");
}

std::optional<struct stat> status_of(const std::string& path, bool follow = true) {
    struct stat st {};
    int result = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (result != 0) return std::nullopt;
    return st;
}

// A trash folder with its "files" and "info" folders, made where missing (only the user may
// look into them); nullopt when it cannot be made.
std::optional<std::string> made_trash(const std::string& trash) {
    for (const std::string& folder : {trash, join_path(trash, "files"), join_path(trash, "info")}) {
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
        auto st = status_of(folder, false);
        if (!st || !S_ISDIR(st->st_mode) || st->st_uid != ::getuid()) return std::nullopt;
    }
    return trash;
}

// The folder at the top of the file system that holds `path`.
std::string top_folder(std::string folder, dev_t device) {
    while (true) {
        std::string parent = folder_part(folder);
        if (parent.empty() || parent == folder) return folder;
        auto st = status_of(parent);
        if (!st || st->st_dev != device) return folder;
        folder = parent;
    }
}

// The trash of a file system's top folder: $top/.Trash/$uid where the administrator made a
// shared .Trash (a sticky folder, not a link), else $top/.Trash-$uid.
std::optional<std::string> top_trash(const std::string& top) {
    const std::string uid = std::to_string(::getuid());
    std::string shared = join_path(top, ".Trash");
    auto st = status_of(shared, false);
    if (st && S_ISDIR(st->st_mode) && (st->st_mode & S_ISVTX)) {
        if (auto trash = made_trash(join_path(shared, uid))) return trash;
    }
    return made_trash(join_path(top, ".Trash-" + uid));
}

// The trash for a file on `device`, and whether it is on that device too.
std::pair<std::string, bool> trash_for(const std::string& path, dev_t device) {
    auto data = user_data_dir();
    std::optional<std::string> home;
    if (data) {
        create_folders(*data);
        home = made_trash(join_path(*data, "Trash"));
    }
    if (home) {
        auto st = status_of(*home);
        if (st && st->st_dev == device) return {*home, true};
    }
    if (auto top = top_trash(top_folder(folder_part(path), device))) return {*top, true};
    if (!home) fail(EACCES, "no trash for " + path);
    return {*home, false};
}

std::string trash_info(const std::string& path) {
    std::string encoded = file_url(path).substr(std::string_view("file://").size());
    return "[Trash Info]\nPath=" + encoded +
           "\nDeletionDate=" + format_time(local_now(), "%Y-%m-%dT%H:%M:%S") + "\n";
}

}  // namespace

void move_to_trash(const std::string& path) {
    auto st = status_of(path, false);
    if (!st) fail(errno, path);
    auto [trash, same_device] = trash_for(path, st->st_dev);
    const std::string name = file_name(path);
    const std::string info = trash_info(path);
    // The info file is made first and exclusively: it claims the name in the trash's files.
    for (int n = 1; n < 10000; ++n) {
        std::string entry = n == 1 ? name : name + "." + std::to_string(n);
        std::string info_path = join_path(join_path(trash, "info"), entry + ".trashinfo");
        try {
            write_new_file(info_path, info, 0600);
        } catch (const FileError& e) {
            if (e.error_number == EEXIST) continue;
            throw;
        }
        std::string to = join_path(join_path(trash, "files"), entry);
        try {
            if (same_device) {
                rename_no_replace(path, to);
            } else {
                move_file_no_replace(path, to);
            }
        } catch (const FileError& e) {
            ::unlink(info_path.c_str());
            if (e.error_number == EEXIST) continue;
            throw;
        }
        return;
    }
    fail(EEXIST, "no free name in the trash for " + path);
}

}  // namespace kelbrin
