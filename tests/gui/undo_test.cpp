// The window's operations taken back by kelbrin-tasks undo, run as a second process: the tree as
// it was, the shortcuts and the copy in the freedesktop trash, as gio reads it back.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <algorithm>
#include <cstdlib>

#include "cli/tasks_runner.h"
#include "operations/operations.h"
#include "platform/shell_link.h"
#include "support/gui_support.h"
#include "tk/tcl.h"

namespace kelbrin {
namespace {

using test::exists;
using test::make_old_file;
using test::run_tasks;
using test::tree_of;

// Tasks on a tmpfs of their own, the destination on the test's disk: the move goes across two
// file systems, both ways.
class UndoWindow : public test::GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (!disk.error.empty()) GTEST_SKIP() << "no tmpfs: " << disk.error;
        tasks = disk.path + "/tasks";
        dest = work + "/dest";
        test::make_dirs(dest);
        for (const char* name : {"260101_done.txt", "260102_held.txt", "260103_moved.txt",
                                 "260104_circulated.txt", "260105_copied.txt", "in/memo.txt"}) {
            make_old_file(tasks + "/" + name, name);
        }
        start_on_20_january_2026({dest, tasks}, tasks, dest, "");
    }
    void run(void (*operation)(), const std::string& name, const std::string& chosen = "") {
        tcl("catch {update_optionmenu}");
        pick_task(tasks + "/" + name);
        if (!chosen.empty()) replace_dialog("tk_getSaveFile", chosen);
        operation();
    }
    std::string trash() { return user + "/data/Trash"; }
    test::SmallDisk disk{1 << 20};
    std::string tasks, dest;
};

TEST_F(UndoWindow, EveryOperationOfTheWindowIsTakenBack) {
    const std::string tasks_before = tree_of(tasks), dest_before = tree_of(dest);
    run(on_click_done, "260101_done.txt");
    run(on_click_pending, "260102_held.txt");
    run(on_click_move, "260103_moved.txt", dest + "/260103_moved.txt");
    run(on_click_kairanLC, "260104_circulated.txt", dest + "/260120_260104_circulated.txt.lnk");
    run(on_click_copy, "260105_copied.txt", dest + "/260105_copied.txt");
    on_drop_crshct(tasks + "/in/memo.txt");
    ASSERT_EQ(test::journal_entries().size(), 6u);
    ASSERT_TRUE(exists(dest + "/260120_memo.txt.lnk"));

    test::Outcome undo = run_tasks({"undo", "--last", "6"});

    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(tree_of(tasks), tasks_before);
    EXPECT_EQ(tree_of(dest), dest_before);
    auto lines = test::lines_of(undo.out);
    ASSERT_EQ(lines.size(), 6u) << undo.out;
    EXPECT_EQ(lines[0], "taken back: 作成 " + dest + "/260120_memo.txt.lnk → trash");
    EXPECT_EQ(lines[3],
              "taken back: 移動 " + dest + "/260103_moved.txt → " + tasks + "/260103_moved.txt");
    auto entries = test::journal_entries();
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[6], "取消\t" + dest + "/260120_memo.txt.lnk\t" + tasks + "/in/memo.txt");
    EXPECT_EQ(entries[11], "取消\t" + entries[0].substr(entries[0].rfind('\t') + 1) + "\t" + tasks +
                               "/260101_done.txt");

    // The trash holds the two shortcuts and the copy, each with its .trashinfo.
    EXPECT_EQ(test::names_in(trash() + "/files"),
              (std::vector<std::string>{"260105_copied.txt", "260120_260104_circulated.txt.lnk",
                                        "260120_memo.txt.lnk"}));
    EXPECT_EQ(test::names_in(trash() + "/info").size(), 3u);
    // gio asks gvfs, which a private session bus starts; the daemons get no pipe of ours to
    // hold open after gio has ended. Under load gvfs may miss the bus's 25 s start-up bound:
    // a later try finds it.
    const std::string listing = work + "/trash-list";
    std::string gio = "XDG_DATA_HOME='" + user + "/data' timeout 120 dbus-run-session -- sh -c " +
                      "'gio trash --list >\"$0\"' '" + listing + "' </dev/null >/dev/null 2>" +
                      listing + ".err";
    int status = -1;
    for (int attempt = 0; attempt < 3 && status != 0; ++attempt) status = std::system(gio.c_str());
    EXPECT_EQ(status, 0) << test::read_file(listing + ".err");
    auto trashed = test::lines_of(test::exists(listing) ? test::read_file(listing) : "");
    std::sort(trashed.begin(), trashed.end());
    std::string listed;
    for (const auto& line : trashed) listed += line + "\n";
    EXPECT_EQ(listed, "trash:///260105_copied.txt\t" + dest + "/260105_copied.txt\n" +
                          "trash:///260120_260104_circulated.txt.lnk\t" + dest +
                          "/260120_260104_circulated.txt.lnk\n" + "trash:///260120_memo.txt.lnk\t" +
                          dest + "/260120_memo.txt.lnk\n");
}

// What the window made, changed since: the copy edited, the shortcut pointed elsewhere.
TEST_F(UndoWindow, AChangedCopyOrShortcutStaysWhereItIs) {
    run(on_click_kairanLC, "260104_circulated.txt", dest + "/260120_c.lnk");
    run(on_click_copy, "260105_copied.txt", dest + "/260105_copied.txt");
    test::write_file(dest + "/260105_copied.txt", "edited");
    std::remove((dest + "/260120_c.lnk").c_str());
    ShortcutObject link = CreateNewShortCut(dest + "/260120_c.lnk");
    link.set_target_path(tasks + "/260101_done.txt");
    link.save();
    const std::string before = tree_of(dest);

    test::Outcome undo = run_tasks({"undo", "--last", "2"});

    EXPECT_EQ(undo.status, 1);
    auto errors = test::lines_of(undo.err);
    ASSERT_EQ(errors.size(), 2u) << undo.err;
    EXPECT_NE(errors[0].find("it differs from its source"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("its target was changed"), std::string::npos) << errors[1];
    EXPECT_EQ(tree_of(dest), before);
    EXPECT_FALSE(exists(trash() + "/files"));
}

}  // namespace
}  // namespace kelbrin
#endif
