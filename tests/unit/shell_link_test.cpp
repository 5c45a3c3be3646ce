#include "platform/shell_link.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/files.h"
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
    for (std::string path :
         {dir / "a.txt", dir / "a.lnk.txt", dir / ".lnk2", dir / "folder.lnk", dir / "text.lnk"}) {
        EXPECT_THROW(CreateShortCut(path), std::runtime_error) << path;
    }
    EXPECT_EQ(read_file(dir / "text.lnk"), "not a shortcut");
}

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
