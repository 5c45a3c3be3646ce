#include "platform/shell_link.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/lnkinfo.h"
#include "support/smb_share.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

const std::string SAMPLES = std::string(KELBRIN_TESTDATA) + "/lnk/";

TEST(ShortcutObject, SavesAnOpenedFileUnchangedAndReplacesItWithANewTarget) {
    TempDir dir;
    for (const char* sample :
         {"01_ms_format_example_c_test_a_txt.lnk", "04_win10_folder_on_D.lnk",
          "10_unc_unicode_linkinfo_hdr_0x24.lnk", "11_cyrillic_cp1251_localbase_plus_suffix.lnk",
          "12_win10_url_http.lnk", "14_win7_env_block_only_calc.lnk"}) {
        SCOPED_TRACE(sample);
        std::string bytes = read_file(SAMPLES + sample);
        std::string path = dir / "copy.LNK";
        write_file(path, bytes);
        CreateShortCut(path).save();
        EXPECT_EQ(read_file(path), bytes);

        ShortcutObject link = CreateShortCut(path);
        link.set_target_path("/home/u/260110_a.txt");
        link.save();
        EXPECT_EQ(CreateShortCut(path).target_path(), "/home/u/260110_a.txt");
    }
    EXPECT_EQ(CreateShortCut(SAMPLES + "01_ms_format_example_c_test_a_txt.lnk").target_path(),
              "C:\\test\\a.txt");
}

TEST(ShortcutObject, NeverWritesOverAFileThatAppearsBeforeSave) {
    TempDir dir;
    std::string path = dir / "new.lnk";
    ShortcutObject link = CreateShortCut(path);
    EXPECT_EQ(link.target_path(), "");
    link.set_target_path(dir.path);
    write_file(path, "someone else's");
    try {
        link.save();
        ADD_FAILURE() << "saved over a new file";
    } catch (const FileError& e) {
        EXPECT_EQ(e.error_number, EEXIST);
    }
    EXPECT_EQ(read_file(path), "someone else's");

    // Made for a new file, the object neither reads nor replaces one that is there already.
    ShortcutObject fresh = CreateNewShortCut(path);
    EXPECT_EQ(fresh.target_path(), "");
    fresh.set_target_path(dir.path);
    EXPECT_THROW(fresh.save(), FileError);
    EXPECT_EQ(read_file(path), "someone else's");

    // A dangling symbolic link is never written through.
    std::string dangling = dir / "dangling.lnk";
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), dangling.c_str()), 0);
    ShortcutObject through = CreateShortCut(dangling);
    through.set_target_path("/a");
    EXPECT_THROW(through.save(), FileError);
    EXPECT_FALSE(test::exists(dir / "elsewhere"));
}

TEST(ShortcutObject, MakesAFolderLinkWhenTheTargetIsAFolder) {
    TempDir dir;
    for (auto [target, attributes] : {std::pair{dir.path, 0x10u}, {dir / "no such", 0x20u}}) {
        std::string path = dir / (std::to_string(attributes) + ".lnk");
        ShortcutObject link = CreateShortCut(path);
        link.set_target_path(target);
        link.save();
        EXPECT_EQ(parse_shell_link(read_file(path)).file_attributes, attributes) << target;
    }
}

TEST(ShortcutObject, RefusesWhatIsNoShortcut) {
    TempDir dir;
    test::make_dirs(dir / "folder.lnk");
    write_file(dir / "text.lnk", "not a shortcut");
    // The first three are refused for their names, as .lnk must be the very end; the last two have
    // a proper name but are a folder and a file with other content.
    for (std::string path :
         {dir / "a.txt", dir / "a.lnk.txt", dir / ".lnk2", dir / "folder.lnk", dir / "text.lnk"}) {
        EXPECT_THROW(CreateShortCut(path), std::runtime_error) << path;
    }
    EXPECT_EQ(read_file(dir / "text.lnk"), "not a shortcut");
}

// Windows' samples placed where their relative paths lead: the local file is the target, and
// where nothing lies there the Windows path stays (and cannot be opened here).
TEST(ShortcutObject, AWindowsShortcutFollowsItsRelativePathInATreeLikeItsOwn) {
    TempDir tree;
    const std::tuple<const char*, std::string, std::string> samples[] = {
        {"01_ms_format_example_c_test_a_txt.lnk", "test", "test/a.txt"},
        {"11_cyrillic_cp1251_localbase_plus_suffix.lnk", "Дима/Desktop/PixelMod",
         "Дима/Desktop/PixelMod/Mod for Pixelmon/Error Fix.bat"},
        {"14_win7_env_block_only_calc.lnk", "a/b/c/d/e/f", "Windows/System32/calc.exe"},
    };
    for (const auto& [sample, folder, target] : samples) {
        SCOPED_TRACE(sample);
        test::make_dirs(tree / folder);
        std::string shortcut = tree / (folder + "/" + sample);
        write_file(shortcut, read_file(SAMPLES + sample));
        std::string before = CreateShortCut(shortcut).target_path();
        test::make_dirs(std::filesystem::path(tree / target).parent_path());
        write_file(tree / target, "");
        EXPECT_EQ(CreateShortCut(shortcut).target_path(), tree / target);
        EXPECT_NE(before, tree / target);
    }
}

// Shortcut and target two folders apart on one mount: lnkinfo reads the relative path, and after
// the tree has moved (the share mounted elsewhere) the target is found through it.
TEST(ShortcutObject, WritesTheRelativePathAndFindsTheTargetThroughItAfterAMove) {
    TempDir dir;
    test::make_dirs(dir / "team/回覧/2701");
    test::make_dirs(dir / "team/案件 A");
    std::string target = dir / "team/案件 A/260101_見積 v2.txt";
    write_file(target, "");
    std::string shortcut = dir / "team/回覧/2701/260102_見積 v2.txt.lnk";
    ShortcutObject link = CreateNewShortCut(shortcut);
    link.set_target_path(target);
    link.save();

    test::LnkInfo info = test::run_lnkinfo(shortcut);
    ASSERT_EQ(info.status, 0) << info.errors;
    EXPECT_EQ(info.fields["Relative path"], R"(..\..\案件 A\260101_見積 v2.txt)");
    EXPECT_EQ(info.fields["Local path"], target);

    std::filesystem::rename(dir / "team", dir / "mounted elsewhere");
    EXPECT_EQ(
        CreateShortCut(dir / "mounted elsewhere/回覧/2701/260102_見積 v2.txt.lnk").target_path(),
        dir / "mounted elsewhere/案件 A/260101_見積 v2.txt");
}

// A Windows colleague's shortcut names the team's share by its server, \\server\share\...; here
// that share is a real SMB server's, mounted through smbnetfs, and the target is the file there.
TEST(ShortcutObject, AUncTargetIsTheFileOnTheMountOfItsShare) {
    TempDir source;
    test::make_file(source / "案件/260101_見積.txt", "見積 v2");
    test::SmbShare share(source.path);
    if (share.path.empty()) GTEST_SKIP() << share.error;
    // smbnetfs shows a share as <mount point>/<server>/<share>.
    std::string unc = "\\\\" + file_name(folder_part(share.path)) + "\\" + file_name(share.path) +
                      "\\案件\\260101_見積.txt";
    // As Windows writes a target it keeps in its environment form: the environment block alone
    // (0xA0000001: its size, signature, an ANSI path of 260 bytes and a Unicode one of 260 units).
    std::u16string wide = utf8_to_utf16(unc);
    std::string block(0x314, '\0');
    for (auto [at, value] : {std::pair{0, 0x314u}, std::pair{4, 0xA0000001u}}) {
        for (int i = 0; i < 4; ++i) block[at + i] = static_cast<char>(value >> (8 * i));
    }
    for (size_t i = 0; i < wide.size(); ++i) {
        block[268 + 2 * i] = static_cast<char>(wide[i] & 0xFF);
        block[268 + 2 * i + 1] = static_cast<char>(wide[i] >> 8);
    }
    ShellLink made;
    made.flags |= 0x200;  // HasExpString
    made.extra_blocks.push_back(block);
    TempDir here;
    std::string shortcut = here / "260105_見積.txt.lnk";
    write_file(shortcut, serialize_shell_link(made));
    // Every smbnetfs mount reaches any server by its name: the first one in the mount table
    // serves, this test's own or another's.
    std::string target = CreateShortCut(shortcut).target_path();
    std::string below_mount = share.path.substr(folder_part(folder_part(share.path)).size());
    EXPECT_TRUE(target.ends_with(below_mount + "/案件/260101_見積.txt")) << target << "\n" << unc;
    EXPECT_EQ(test::read_file(target), "見積 v2") << target;
}

TEST(ShortcutObject, WritesNoRelativePathToATargetOnAnotherMount) {
    if (!test::exists("/dev/shm")) GTEST_SKIP() << "no /dev/shm to hold a target on another mount";
    TempDir here;
    TempDir there(TempDir::Under{"/dev/shm"});
    write_file(there / "260101_a.txt", "");
    ShortcutObject link = CreateNewShortCut(here / "260101_a.lnk");
    link.set_target_path(there / "260101_a.txt");
    link.save();
    EXPECT_FALSE(parse_shell_link(read_file(here / "260101_a.lnk"))
                     .strings[static_cast<size_t>(LinkString::relative_path)]);
}

// A file far larger than a shortcut can be is refused before any of it is read: a valid
// shortcut with a gigabyte of (sparse) bytes after it.
TEST(ShortcutObject, RefusesAFileLargerThanAShortcutCanBe) {
    TempDir dir;
    std::string path = dir / "260101_huge.lnk";
    ShortcutObject link = CreateNewShortCut(path);
    link.set_target_path(dir.path);
    link.save();
    std::filesystem::resize_file(path, 1ull << 30);
    try {
        CreateShortCut(path);
        ADD_FAILURE() << "a 1 GB shortcut was read";
    } catch (const FileError& e) {
        EXPECT_EQ(e.error_number, EFBIG) << e.what();
    }
    std::filesystem::resize_file(path, 4 << 20);
    EXPECT_EQ(CreateShortCut(path).target_path(), dir.path);
}

// The content is not looked at, so empty files will do, and a symbolic link counts as what it
// points to.
TEST(ShortcutItem, IsAnExistingFileNamedLnkInAnyCase) {
    TempDir dir;
    write_file(dir / "a.lnk", "");
    write_file(dir / "b.LnK", "");
    write_file(dir / "c.txt", "");
    test::make_dirs(dir / "d.lnk");
    ASSERT_EQ(symlink((dir / "a.lnk").c_str(), (dir / "e.lnk").c_str()), 0);
    for (auto [name, item] : {std::pair{"a.lnk", true},
                              {"b.LnK", true},
                              {"e.lnk", true},
                              {"c.txt", false},
                              {"d.lnk", false},
                              {"missing.lnk", false}}) {
        EXPECT_EQ(is_shortcut_item(dir / name), item) << name;
    }
}

}  // namespace
}  // namespace kelbrin
