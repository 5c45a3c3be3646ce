// Where a shortcut's target lies on this system: a share's Windows name (\\server\share\...)
// as a local path through the mount table, environment variables as the shell expands them, and
// the relative path between a shortcut and its target that lets another system follow it.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelbrin {

// The local paths that \\server\share\rest may have by a mount table in the form of
// /proc/self/mounts (one mount a line: source, mount point, type, options; blanks in fields as
// octal escapes): a CIFS mount whose source is //server/share (or a folder of it), an smbnetfs
// mount, which shows every share as <mount point>/server/share whether or not it reaches that
// server, or the desktop's gvfs, which shows a share it has mounted as
// <mount point>/smb-share:server=…,share=…. Server and share names match in any case; in the
// table's order.
std::vector<std::string> share_paths_in_mount_table(std::string_view unc,
                                                    std::string_view mount_table);

// The target text as this system names it. Linux: a share's UNC name mapped to the local path
// of its mount where that leads to something (else unchanged). Windows: %VARIABLES% expanded as the
// shell does.
std::string target_on_this_system(const std::string& target);

// True when both paths lie below one root: one mount (Linux) or one volume (Windows). Both must
// exist.
bool on_one_volume(const std::string& a, const std::string& b);

// The way from `folder` to `target` (both absolute, native) in Windows' form: ".\name",
// "..\..\folder\name"; nullopt when they have different roots or a name holds a "\".
std::optional<std::string> relative_link_path(std::string_view folder, std::string_view target);

// A shortcut's relative path (either separator) taken from its folder, "." and ".." resolved
// without looking at the disk (as the Windows shell does), in native form.
std::string path_from_link_folder(std::string_view folder, std::string_view relative);

}  // namespace kelbrin
