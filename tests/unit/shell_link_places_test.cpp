/*
 * Checks the translation between Windows-style and local paths that shortcuts need, as work on
 * text alone. UNC names are looked up in a mount table passed in as a string, so no share has to
 * be mounted. The other two tests cover opposite directions: one builds the relative path from a
 * shortcut's folder to its target, the other resolves such a path back to a local one.
 */
#include "platform/shell_link_places.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

namespace kelbrin {
namespace {

// A CIFS mount as mount.cifs enters it, one of a folder of a share, a mount point with a blank
// (escaped as the kernel writes it), an smbnetfs mount, the desktop's gvfs and an NFS mount.
constexpr const char* MOUNTS =
    "/dev/vda / ext4 rw,relatime 0 0\n"
    "//files.example/team /mnt/team cifs rw,vers=3.1.1,username=u 0 0\n"
    "//FILES2/Projects/2027 /mnt/projects\\0402027 smb3 rw 0 0\n"
    "smbnetfs /home/u/smb fuse.smbnetfs rw,nosuid,nodev,user_id=1000 0 0\n"
    "files.example:/team /mnt/nfs nfs4 rw 0 0\n"
    "gvfsd-fuse /run/user/1000/gvfs fuse.gvfsd-fuse rw,nosuid,nodev,user_id=1000 0 0\n";

// Results come in the order of the mount table, and the ext4 and NFS lines give none. Server and
// share match in any case; smbnetfs paths keep the name's own spelling, while gvfs paths have both
// in lower case.
TEST(ShareMounts, AUncNameMapsToTheMountsThatHoldItsShare) {
    // For files2, projects\2027 is used up by the mount's source, so only a/b.txt is appended to
    // its mount point, with \040 read as a blank. A server without a share, a drive path and a
    // local path give an empty list.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {R"(\\files.example\team\案件\260101_a.txt)",
         {"/mnt/team/案件/260101_a.txt", "/home/u/smb/files.example/team/案件/260101_a.txt",
          "/run/user/1000/gvfs/smb-share:server=files.example,share=team/案件/260101_a.txt"}},
        // Server and share in another case, "/" separators as some writers leave them.
        {R"(\\FILES.example\TEAM/x)",
         {"/mnt/team/x", "/home/u/smb/FILES.example/TEAM/x",
          "/run/user/1000/gvfs/smb-share:server=files.example,share=team/x"}},
        {R"(\\files2\projects\2027\a\b.txt)",
         {"/mnt/projects 2027/a/b.txt", "/home/u/smb/files2/projects/2027/a/b.txt",
          "/run/user/1000/gvfs/smb-share:server=files2,share=projects/2027/a/b.txt"}},
        // Below the share but outside the mounted folder of it.
        {R"(\\files2\projects\2026\b.txt)",
         {"/home/u/smb/files2/projects/2026/b.txt",
          "/run/user/1000/gvfs/smb-share:server=files2,share=projects/2026/b.txt"}},
        {R"(\\files.example\team)",
         {"/mnt/team", "/home/u/smb/files.example/team",
          "/run/user/1000/gvfs/smb-share:server=files.example,share=team"}},
        {R"(\\files.example)", {}},
        {R"(D:\team\a.txt)", {}},
        {"/mnt/team/a.txt", {}},
    };
    for (const auto& [unc, local] : cases) {
        EXPECT_EQ(share_paths_in_mount_table(unc, MOUNTS), local) << unc;
    }
    // With no smbnetfs or gvfs line in the table, no path below either is offered.
    EXPECT_EQ(share_paths_in_mount_table(R"(\\files.example\team\a)",
                                         "//files.example/team /mnt/t cifs rw 0 0\n"),
              std::vector<std::string>{"/mnt/t/a"});
    // The same server is not enough: the share must match too.
    EXPECT_TRUE(share_paths_in_mount_table(R"(\\files.example\other\a)",
                                           "//files.example/team /mnt/t cifs rw 0 0")
                    .empty());
}

TEST(RelativeLinkPath, IsWindowsFormFromTheShortcutsFolder) {
    // Shared leading folders drop out and each folder left on the shortcut's side becomes one
    // "..": from 回覧/2701, two steps up to /mnt/team. The target's last name is kept even when it
    // is the shortcut's own folder, hence ..\links.
    const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
        {"/mnt/team/links", "/mnt/team/links/260101_a.txt", R"(.\260101_a.txt)"},
        {"/mnt/team/links", "/mnt/team/links/sub/a.txt", R"(.\sub\a.txt)"},
        {"/mnt/team/回覧/2701", "/mnt/team/案件 A/260101_a.txt", R"(..\..\案件 A\260101_a.txt)"},
        {"/mnt/team/links/", "/mnt/team/links", R"(..\links)"},
        {"/", "/etc/hosts", R"(.\etc\hosts)"},
        // A name with a backslash cannot be written in Windows' form.
        {"/mnt/team", "/mnt/team/a\\b.txt", std::nullopt},
    };
    for (const auto& [folder, target, relative] : cases) {
        EXPECT_EQ(relative_link_path(folder, target), relative) << folder << " " << target;
    }
}

TEST(RelativeLinkPath, IsTakenFromTheShortcutsFolderWithoutLookingAtTheDisk) {
    // Steps above the root stay at the root: from /a/b, two of the four ".." have no effect.
    // Either separator is accepted, and "." is dropped.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/mnt/team/links", R"(.\260101_a.txt)", "/mnt/team/links/260101_a.txt"},
        {"/mnt/team/回覧/2701", R"(..\..\案件 A\260101_a.txt)", "/mnt/team/案件 A/260101_a.txt"},
        {"/a/b", R"(..\..\..\..\Windows\System32\calc.exe)", "/Windows/System32/calc.exe"},
        {"/a", "b/./c", "/a/b/c"},
    };
    for (const auto& [folder, relative, path] : cases) {
        EXPECT_EQ(path_from_link_folder(folder, relative), path) << folder << " " << relative;
    }
}

}  // namespace
}  // namespace kelbrin
