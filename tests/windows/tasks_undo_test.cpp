// kelbrin-tasks.exe undo under Wine: done, hold and postpone taken back exactly (names, contents
// and modification times), and a copy sent to the recycle bin only while it equals its source.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "operations/copy_move.h"
#include "platform/win/win_text.h"
#include "support/test_support.h"
#include "tasks_runner_win.h"

namespace kelbrin {
namespace {

using test::make_file;
using test::run_tasks;
using test::TempDir;
namespace fs = std::filesystem;

// Every file and folder below the folder: files with their content and modification time.
std::vector<std::string> tree_of(const std::string& folder) {
    std::vector<std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(test::file_system_path(folder))) {
        std::string path = win::narrow(entry.path().wstring()).substr(folder.size());
        if (entry.is_regular_file()) {
            path += ": " + test::read_file(win::narrow(entry.path().wstring())) + " " +
                    std::to_string(entry.last_write_time().time_since_epoch().count());
        }
        tree.push_back(path);
    }
    std::sort(tree.begin(), tree.end());
    return tree;
}

// A task saved long before the operation, as task files are.
void make_old_file(const std::string& path) {
    make_file(path, path);
    auto at = test::file_system_path(path);
    fs::last_write_time(at, fs::last_write_time(at) - std::chrono::hours(24 * 400));
}

std::vector<std::string> undo_entries() {
    std::vector<std::string> undone;
    for (const auto& entry : test::journal_entries()) {
        if (entry.starts_with("取消\t")) undone.push_back(entry);
    }
    return undone;
}

TEST(TasksUndo, DoneHoldAndPostponeAreTakenBackExactly) {
    TempDir user, work;
    test::isolate_user_folders(user.path);
    const std::string root = work / "tree";
    for (const char* name : {"260101_a.txt", "sub\\260102 報告.xlsx", "260103_c"}) {
        make_old_file(root + "\\" + name);
    }
    const auto before = tree_of(root);
    EXPECT_EQ(run_tasks({"done", root + "\\260101_a.txt"}).status, 0u);
    EXPECT_EQ(run_tasks({"hold", root + "\\sub\\260102 報告.xlsx"}).status, 0u);
    EXPECT_EQ(run_tasks({"postpone", "--by", "1", root + "\\260103_c"}).status, 0u);
    ASSERT_NE(tree_of(root), before);

    auto undo = run_tasks({"undo", "--last", "3"});

    EXPECT_EQ(undo.status, 0u) << undo.err;
    EXPECT_EQ(tree_of(root), before);
    EXPECT_TRUE(
        undo.out.starts_with("taken back: 延期 " + root + "\\260104_c → " + root + "\\260103_c\n"))
        << undo.out;
    EXPECT_EQ(undo_entries().size(), 3u);
}

TEST(TasksUndo, ACopyGoesToTheRecycleBinOnlyWhileItEqualsItsSource) {
    TempDir user, work;
    test::isolate_user_folders(user.path);
    const std::string task = work / "260101_a.txt";
    make_old_file(task);
    place_task(Placement::copy, task, work / "edited copy.txt");
    place_task(Placement::copy, task, work / "copy.txt");
    make_file(work / "edited copy.txt", "edited");

    auto undo = run_tasks({"undo", "--last", "2"});

    EXPECT_EQ(undo.status, 1u);
    EXPECT_EQ(undo.out, "taken back: コピー " + (work / "copy.txt") + " → trash\n");
    EXPECT_NE(undo.err.find("it differs from its source"), std::string::npos) << undo.err;
    EXPECT_FALSE(test::exists(work / "copy.txt"));
    EXPECT_EQ(test::read_file(work / "edited copy.txt"), "edited");
    EXPECT_TRUE(test::exists(task));
    EXPECT_EQ(undo_entries(),
              std::vector<std::string>{"取消\t" + (work / "copy.txt") + "\t" + task});
}

}  // namespace
}  // namespace kelbrin
