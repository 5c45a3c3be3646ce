#include "platform/shell_link.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/shell_link_places.h"

namespace kelbrin {

bool has_link_extension(const std::string& path) {
    std::string name = file_name(path);
    // Without this check the unsigned size() - 4 would wrap round for a short name.
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return end == ".lnk";
}

namespace {

// Far above what the format needs (an IDList of 64 KB, five strings of 128 KB, a few small extra
// blocks): a larger file is no shortcut and is not read.
constexpr size_t MAX_SHORTCUT_SIZE = 4 << 20;

// True for an absolute path of this system that leads to a file or folder.
bool names_something_here(const std::string& path) {
    return path_style_of(path) == NATIVE_PATH_STYLE && is_absolute_path(path) &&
           exists_through_links(path);
}

}  // namespace

bool is_shortcut_item(const std::string& path) {
    return has_link_extension(path) && is_regular_file(path);
}

std::string openable_target(const std::string& shortcut) {
    std::string target;
    try {
        target = CreateShortCut(shortcut).target_path();
    } catch (const std::exception& e) {
        throw ShellLinkError("cannot read " + shortcut + ": " + e.what());
    }
    if (target.empty()) throw ShellLinkError(shortcut + " names no target");
    if (is_web_address(target)) return target;
    if (path_style_of(target) != NATIVE_PATH_STYLE) {
        throw ShellLinkError("the target is a path of another system: " + target);
    }
    if (!is_absolute_path(target)) throw ShellLinkError("the target is not a full path: " + target);
    if (!exists_through_links(target)) throw ShellLinkError("the target does not exist: " + target);
    return target;
}

ShortcutObject CreateNewShortCut(const std::string& path) {
    if (!has_link_extension(path)) {
        throw ShellLinkError("a shortcut path must end in .lnk: '" + path + "'");
    }
    ShortcutObject object;
    object.path_ = path;
    return object;
}

ShortcutObject CreateShortCut(const std::string& path) {
    ShortcutObject object = CreateNewShortCut(path);
    if (auto bytes = read_small_file(path, MAX_SHORTCUT_SIZE)) {
        object.link_ = parse_shell_link(*bytes);
        object.existed_ = true;
    }
    return object;
}

std::string ShortcutObject::target_path() const {
    std::string folder = folder_part(path_);
    // Made on the other system, or the target's folder is reached under another name here: the
    // way from the shortcut's folder still holds where both lie on one share.
    auto relative = link_string(link_, LinkString::relative_path, LINK_ANSI_CODEPAGE);
    std::string found =
        relative && !relative->empty() ? path_from_link_folder(folder, *relative) : "";
    std::string target;
    try {
        target = target_on_this_system(link_target(link_, LINK_ANSI_CODEPAGE, folder));
    } catch (const ShellLinkError&) {
        // Texts in another ANSI code page than ours: the relative path may still lead there.
        if (!names_something_here(found)) throw;
        return found;
    }
    if (target.empty() || is_web_address(target) || names_something_here(target)) return target;
    return names_something_here(found) ? found : target;
}

void ShortcutObject::set_target_path(const std::string& target) {
    bool web = is_web_address(target);
    set_link_target(link_, target, !web && is_directory(target));
    std::string folder = folder_part(path_);
    if (web || !on_one_volume(folder, target)) return;
    if (auto relative = relative_link_path(folder, target)) {
        set_link_string(link_, LinkString::relative_path, *relative);
    }
}

void ShortcutObject::set_working_directory(const std::string& folder) {
    set_link_string(link_, LinkString::working_dir, folder);
}

void ShortcutObject::save() {
    std::string bytes = serialize_shell_link(link_);
    if (existed_) {
        replace_file_atomically(path_, bytes);
    } else {
        write_new_file(path_, bytes);
    }
}

}  // namespace kelbrin
