// kelbrin-tasks.exe undo under Wine: done, hold and postpone taken back exactly (names, contents
// and modification times), on the test's drive and on a share with latency; the refusals; two
// undos at once; and a copy sent to the recycle bin only while it equals its source.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "operations/copy_move.h"
#include "platform/codepage.h"
#include "platform/win/win_text.h"
#include "support/slowfs_mount.h"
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

// Three old tasks in `root`, one of them below a sub-folder, each done, held or postponed by
// the command; the tree as it was before.
std::vector<std::string> done_held_and_postponed(const std::string& root) {
    for (const char* name : {"260101_a.txt", "sub\\260102 報告.xlsx", "260103_c"}) {
        make_old_file(root + "\\" + name);
    }
    auto before = tree_of(root);
    EXPECT_EQ(run_tasks({"done", root + "\\260101_a.txt"}).status, 0u);
    EXPECT_EQ(run_tasks({"hold", root + "\\sub\\260102 報告.xlsx"}).status, 0u);
    EXPECT_EQ(run_tasks({"postpone", "--by", "1", root + "\\260103_c"}).status, 0u);
    return before;
}

TEST(TasksUndo, DoneHoldAndPostponeAreTakenBackExactly) {
    TempDir user, work;
    test::isolate_user_folders(user.path);
    const std::string root = work / "tree";
    const auto before = done_held_and_postponed(root);
    ASSERT_NE(tree_of(root), before);

    auto undo = run_tasks({"undo", "--last", "3"});

    EXPECT_EQ(undo.status, 0u) << undo.err;
    EXPECT_EQ(tree_of(root), before);
    EXPECT_TRUE(
        undo.out.starts_with("taken back: 延期 " + root + "\\260104_c → " + root + "\\260103_c\n"))
        << undo.out;
    EXPECT_EQ(undo_entries().size(), 3u);
}

// The journal's newest entry's new path.
std::string last_made() {
    std::string entry = test::journal_entries().back();
    return entry.substr(entry.rfind('\t') + 1);
}

// Tasks on slowfs mapped to a drive letter, a millisecond per request: done, hold and postpone
// taken back. (A move across two drives is taken back in the window's undo tests.)
TEST(TasksUndo, OnAShareWithLatencyTheTreeIsAsBefore) {
    TempDir user, served;
    test::isolate_user_folders(user.path);
    test::SlowFsMount share(served.path, {"--delay-us", "1000"});
    if (share.path.empty()) GTEST_SKIP() << share.error;
    const std::string shared = share.path + "tree";
    const auto before = done_held_and_postponed(shared);
    ASSERT_NE(tree_of(shared), before);

    auto undo = run_tasks({"undo", "--last", "3"});

    EXPECT_EQ(undo.status, 0u) << undo.err;
    EXPECT_EQ(tree_of(shared), before);
    EXPECT_EQ(undo_entries().size(), 3u);
}

// The time stamp of the journal's newest entry as a file time, read as Windows reads local time.
FILETIME newest_stamp() {
    std::string journal = cp932_decode(test::read_file(test::journal_file())).value();
    size_t at = journal.rfind("\r\n", journal.size() - 3) + 2;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::sscanf(journal.c_str() + at, "%2d/%2d/%2d %2d:%2d:%2d", &year, &month, &day, &hour,
                &minute, &second);
    SYSTEMTIME local{static_cast<WORD>(2000 + year),
                     static_cast<WORD>(month),
                     0,
                     static_cast<WORD>(day),
                     static_cast<WORD>(hour),
                     static_cast<WORD>(minute),
                     static_cast<WORD>(second),
                     0};
    SYSTEMTIME universal{};
    FILETIME time{};
    EXPECT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal));
    EXPECT_TRUE(SystemTimeToFileTime(&universal, &time));
    return time;
}

void set_write_time(const std::string& path, const FILETIME& time) {
    HANDLE file = CreateFileW(win::file_path(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
}

TEST(TasksUndo, RefusalsLeaveTheFilesAsTheyAre) {
    struct Case {
        const char* what;
        std::function<void(const std::string& task, const std::string& filed)> after_done;
        const char* reason;
    } cases[] = {
        {"the file is gone", [](auto&, auto& filed) { DeleteFileW(win::file_path(filed).c_str()); },
         "it is no longer at"},
        {"something stands at the old path", [](auto& task, auto&) { make_file(task, "new"); },
         "something stands at"},
        // This test's process saves the file anew, most often in the very second of the done.
        {"saved since by another process",
         [](auto&, auto& filed) { test::write_file(filed, "edited"); },
         "it was changed since the 済"},
        // Saved at the very start of the entry's second: an edit all the same.
        {"saved in the second of the done",
         [](auto&, auto& filed) { set_write_time(filed, newest_stamp()); },
         "it was changed since the 済"},
    };
    TempDir user, work;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::isolate_user_folders(user / c.what);
        const std::string task = work / c.what + "\\260101_a.txt";
        make_old_file(task);
        ASSERT_EQ(run_tasks({"done", task}).status, 0u);
        const std::string filed = last_made();
        c.after_done(task, filed);
        const auto before = tree_of(work / c.what);

        auto undo = run_tasks({"undo"});

        EXPECT_EQ(undo.status, 1u);
        EXPECT_NE(undo.err.find("not taken back: 済 " + filed), std::string::npos) << undo.err;
        EXPECT_NE(undo.err.find(c.reason), std::string::npos) << undo.err;
        EXPECT_EQ(tree_of(work / c.what), before);
        EXPECT_TRUE(undo_entries().empty());
    }
}

TEST(TasksUndo, TwoUndosAtOnceTakeBackTwoDifferentEntries) {
    TempDir user, work;
    test::isolate_user_folders(user.path);
    for (const char* name : {"260101_a.txt", "260102_b.txt", "260103_c.txt"}) {
        make_old_file(work / name);
        ASSERT_EQ(run_tasks({"done", work / name}).status, 0u);
    }
    PROCESS_INFORMATION undos[] = {test::start_tasks({"undo"}), test::start_tasks({"undo"})};
    for (auto& undo : undos) {
        ASSERT_EQ(test::wait_for_tasks(undo, 120'000), WAIT_OBJECT_0);
        DWORD status = 99;
        GetExitCodeProcess(undo.hProcess, &status);
        EXPECT_EQ(status, 0u);
        CloseHandle(undo.hProcess);
        CloseHandle(undo.hThread);
    }
    auto undone = undo_entries();
    ASSERT_EQ(undone.size(), 2u);
    EXPECT_NE(undone[0], undone[1]);
    EXPECT_FALSE(test::exists(work / "260101_a.txt"));
    EXPECT_TRUE(test::exists(work / "260102_b.txt"));
    EXPECT_TRUE(test::exists(work / "260103_c.txt"));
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
