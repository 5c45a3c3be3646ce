// The window's operations taken back by kelbrin-tasks.exe undo, run as a second process under
// Wine: each shortcut goes to the recycle bin while it still points where it was made to, one
// pointed elsewhere since stays where it is, and a move to another drive comes back exactly.
#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>

#include <chrono>
#include <filesystem>

#include "operations/operations.h"
#include "platform/shell_link.h"
#include "platform/win/win_text.h"
#include "support/gui_support.h"
#include "support/slowfs_mount.h"
#include "support/test_support.h"
#include "tasks_runner_win.h"
#include "tk/tcl.h"

namespace kelbrin {
namespace {

using test::exists;
using test::make_file;

// The items in the recycle bin, as the shell counts them.
long long recycled_items() {
    SHQUERYRBINFO info{};
    info.cbSize = sizeof info;
    EXPECT_EQ(SHQueryRecycleBinW(nullptr, &info), S_OK);
    return info.i64NumItems;
}

class WindowUndo : public test::GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        tasks = work + "\\tasks";
        dest = work + "\\dest";
        test::make_dirs(dest);
        for (const char* name : {"260101_a.txt", "260102_b.txt", "260103_c.txt", "in\\memo.txt"}) {
            make_file(tasks + "\\" + name, name);
        }
        start_on_20_january_2026({dest, tasks}, tasks, dest, "");
    }
    void circulate(const std::string& name, const std::string& shortcut) {
        tcl("catch {update_optionmenu}");
        pick_task(tasks + "\\" + name);
        replace_dialog("tk_getSaveFile", shortcut);
        on_click_kairanLC();
    }
    std::string tasks, dest;
};

TEST_F(WindowUndo, ShortcutsGoToTheRecycleBinOnlyWhileTheirTargetIsUnchanged) {
    circulate("260101_a.txt", dest + "\\260120_a.lnk");
    circulate("260102_b.txt", dest + "\\260120_b.lnk");
    on_drop_crshct(tasks + "\\in\\memo.txt");
    ASSERT_EQ(test::journal_entries().size(), 3u);
    ASSERT_TRUE(exists(dest + "\\260120_memo.txt.lnk"));
    // Pointed at another task since it was made.
    DeleteFileW(win::file_path(dest + "\\260120_b.lnk").c_str());
    ShortcutObject link = CreateNewShortCut(dest + "\\260120_b.lnk");
    link.set_target_path(tasks + "\\260103_c.txt");
    link.save();
    const long long recycled = recycled_items();

    auto undo = test::run_tasks({"undo", "--last", "3"});

    EXPECT_EQ(undo.status, 1u);
    EXPECT_EQ(undo.out, "taken back: 作成 " + dest + "\\260120_memo.txt.lnk → trash\n" +
                            "taken back: 回覧 " + dest + "\\260120_a.lnk → trash\n");
    EXPECT_NE(undo.err.find("its target was changed"), std::string::npos) << undo.err;
    EXPECT_EQ(test::names_in(dest), std::vector<std::string>{"260120_b.lnk"});
    EXPECT_EQ(recycled_items(), recycled + 2);
    auto entries = test::journal_entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[3], "取消\t" + dest + "\\260120_memo.txt.lnk\t" + tasks + "\\in\\memo.txt");
}

// The move goes from the test's drive to slowfs on another drive letter, another Linux file
// system: copy, check, delete, both ways.
TEST_F(WindowUndo, AMoveToAnotherDriveComesBackExactly) {
    test::TempDir served;
    test::SlowFsMount share(served.path, {"--delay-us", "1000"});
    if (share.path.empty()) GTEST_SKIP() << share.error;
    auto at = test::file_system_path(tasks + "\\260101_a.txt");
    std::filesystem::last_write_time(
        at, std::filesystem::last_write_time(at) - std::chrono::hours(24 * 400));
    const auto before = std::filesystem::last_write_time(at);
    const std::string moved = share.path + "260101_a.txt";
    tcl("catch {update_optionmenu}");
    pick_task(tasks + "\\260101_a.txt");
    replace_dialog("tk_getSaveFile", moved);
    on_click_move();
    ASSERT_TRUE(exists(moved));

    auto undo = test::run_tasks({"undo"});

    EXPECT_EQ(undo.status, 0u) << undo.err;
    EXPECT_EQ(undo.out, "taken back: 移動 " + moved + " → " + tasks + "\\260101_a.txt\n");
    EXPECT_FALSE(exists(moved));
    EXPECT_EQ(test::read_file(tasks + "\\260101_a.txt"), "260101_a.txt");
    EXPECT_EQ(std::filesystem::last_write_time(at), before);
}

}  // namespace
}  // namespace kelbrin
