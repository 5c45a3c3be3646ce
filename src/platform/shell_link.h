// The shell-link service: a shortcut object for one ".lnk" path, made per operation, whose
// target and working directory are set or read and which is saved as a Shell Link file.
#pragma once
#include <string>

#include "platform/shell_link_format.h"

namespace kelbrin {

class ShortcutObject {
  public:
    // The target path (UTF-8) as the shell would follow it; "" when the link names none. Where
    // the absolute target is another system's path or names nothing here, the relative path
    // from the shortcut's folder when that names something; a share's UNC name as its local
    // mount on Linux; %VARIABLES% expanded on Windows.
    std::string target_path() const;
    // A full path or a web address, kept unchanged; a path naming a folder makes a folder link.
    // A path on the shortcut's own mount or volume gets the relative path to it as well, so that
    // the other system, reaching the share under another name, can follow the link.
    void set_target_path(const std::string& target);
    void set_working_directory(const std::string& folder);
    // Writes the file: a new file never replaces one that appeared meanwhile (EEXIST); a file
    // that was there when the object was made is replaced atomically.
    void save();

  private:
    friend ShortcutObject CreateShortCut(const std::string& path);
    friend ShortcutObject CreateNewShortCut(const std::string& path);
    std::string path_;
    bool existed_ = false;
    ShellLink link_;
};

// The object for a shortcut path; holds the file's properties when one is there. Writes
// nothing. Throws for a name not ending in ".lnk" (any case), an unreadable or invalid file,
// and one larger than a shortcut can be (EFBIG, before it is read).
ShortcutObject CreateShortCut(const std::string& path);

// The object for a shortcut file still to be made: it starts empty even where a file has
// appeared at the path since the caller looked, so save() never replaces that file (EEXIST).
ShortcutObject CreateNewShortCut(const std::string& path);

// True when the path's file name ends in ".lnk", in any case.
bool has_link_extension(const std::string& path);

// What opening the shortcut may open: its target when that is a web address or an absolute path
// of this system that leads to something. Throws ShellLinkError saying why not otherwise (the
// file cannot be read or is too large, names no target, another system's path, a relative
// path or other text, a target that is gone): such a text never reaches the launcher.
std::string openable_target(const std::string& shortcut);

// A shortcut item: the path names an existing file (not a folder, links followed) whose name
// ends in ".lnk", in any case.
bool is_shortcut_item(const std::string& path);

}  // namespace kelbrin
