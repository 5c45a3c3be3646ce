#include "platform/shell_link.h"

#include "platform/files.h"
#include "platform/paths.h"

namespace kelbrin {
namespace {

bool has_link_extension(const std::string& path) {
    std::string name = file_name(path);
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return end == ".lnk";
}

}  // namespace

bool is_shortcut_item(const std::string& path) {
    return has_link_extension(path) && is_regular_file(path);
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
    if (auto bytes = read_whole_file(path)) {
        object.link_ = parse_shell_link(*bytes);
        object.existed_ = true;
    }
    return object;
}

std::string ShortcutObject::target_path() const {
    return link_target(link_, LINK_ANSI_CODEPAGE, folder_part(path_));
}

void ShortcutObject::set_target_path(const std::string& target) {
    set_link_target(link_, target, !is_web_address(target) && is_directory(target));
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
