// kelbrin-tasks.exe run as a user runs it: names the ANSI code page lacks reach it through the
// wide command line, done, hold and postpone do what the window's operations do and write the
// journal the window reads, and the folders come from the window's registry value.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/dlog.h"
#include "journal/journal.h"
#include "operations/open_done_pending.h"
#include "operations/postpone.h"
#include "platform/clock.h"
#include "platform/win/win_text.h"
#include "settings/record.h"
#include "support/slowfs_mount.h"
#include "support/test_support.h"
#include "tasks_runner_win.h"

namespace kelbrin {
namespace {

using test::make_file;
using test::run_tasks;
using test::TempDir;

// Every file below the folder with its content, as "path: content" lines.
std::vector<std::string> files_below(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(test::file_system_path(folder))) {
        if (!entry.is_regular_file()) continue;
        std::string path = win::narrow(entry.path().wstring());
        files.push_back(path.substr(folder.size()) + ": " + test::read_file(path));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The tasks of the tree: é is not in code page 932, so the ANSI command line would lose it.
void make_tree(const std::string& root) {
    for (const char* name : {"260101_a.txt", "sub\\260102 報告 café.xlsx", "260105_taken",
                             "済\\2601\\260105_taken", "260107_held", "260110_later.txt"}) {
        make_file(root + "\\" + name, name);
    }
}

TEST(TasksCommand, DoneHoldAndPostponeDoWhatTheWindowsOperationsDo) {
    TempDir work;
    const std::string root = work / "tree";
    const std::string report = root + "\\sub\\260102 報告 café.xlsx";

    TempDir command_user;
    test::isolate_user_folders(command_user.path);
    make_tree(root);
    auto done =
        run_tasks({"done", "--today", "2026-01-15", "260101_a.txt", report, "260105_taken"}, root);
    auto hold = run_tasks({"hold", root + "\\260107_held"});
    auto later = run_tasks({"postpone", "--by", "7", root + "\\260110_later.txt"});
    EXPECT_EQ(done.status, 1u);  // the taken name
    // UTF-8 bytes with the line ends of Linux, to a file as to a pipe.
    EXPECT_EQ(done.out, root + "\\260101_a.txt -> " + root + "\\済\\2601\\260101_a.txt\n" + report +
                            " -> " + root + "\\sub\\済\\2601\\260102 報告 café.xlsx\n");
    // The journal cannot hold é: the command says that this move has no entry.
    EXPECT_TRUE(done.err.starts_with("kelbrin-tasks: moved " + report +
                                     ", but the journal entry could not be written: a character "
                                     "that code page 932 lacks\nkelbrin-tasks: cannot move " +
                                     root + "\\260105_taken to " + root +
                                     "\\済\\2601\\260105_taken: "))
        << done.err;
    EXPECT_EQ(hold.status, 0u) << hold.err;
    EXPECT_EQ(later.status, 0u) << later.err;
    auto command_files = files_below(root);
    auto command_log = test::log_messages();
    auto command_entries = test::journal_entries();
    // The journal is code page 932, which lacks é: that entry is left out, as the window leaves it,
    // and the diagnostic log names it escaped.
    ASSERT_EQ(command_entries.size(), 3u);
    const std::string escaped = root + "\\sub\\260102 報告 caf\\u00e9.xlsx";
    EXPECT_NE(std::find(command_log.begin(), command_log.end(),
                        "e, journal, entry not written, 済\\x09" + escaped + "\\x09" + root +
                            "\\sub\\済\\2601\\260102 報告 caf\\u00e9.xlsx, a character that "
                            "code page 932 lacks"),
              command_log.end());
    EXPECT_EQ(command_entries[0],
              "済\t" + root + "\\260101_a.txt\t" + root + "\\済\\2601\\260101_a.txt");
    EXPECT_EQ(command_entries[2],
              "延期\t" + root + "\\260110_later.txt\t" + root + "\\260117_later.txt");
    // The journal view decodes what the command wrote.
    auto view = run_tasks({"journal", "--last", "1"});
    EXPECT_EQ(view.out.substr(view.out.find('\t') + 1), command_entries[2] + "\n");

    // The window's own operations on the same tree, in a user of their own.
    std::filesystem::remove_all(test::file_system_path(root));
    TempDir window_user;
    test::isolate_user_folders(window_user.path);
    dlog_restart();
    make_tree(root);
    std::tm now = local_now();
    now.tm_year = 126;
    now.tm_mon = 0;
    now.tm_mday = 15;
    for (const std::string& task : {root + "\\260101_a.txt", report, root + "\\260105_taken"}) {
        file_task(FilingKind::done, task, now);
    }
    file_task(FilingKind::pending, root + "\\260107_held", now);
    postpone_task(root + "\\260110_later.txt", Date{2026, 1, 17}, now);
    EXPECT_EQ(files_below(root), command_files);
    EXPECT_EQ(test::journal_entries(), command_entries);
    EXPECT_EQ(test::log_messages(), command_log);
}

// Windows has no XDG_DATA_HOME or HOME: what the journal's folder lacks is LOCALAPPDATA.
TEST(TasksCommand, WithoutADataFolderTheMessagesNameLocalAppData) {
    TempDir home;
    test::isolate_user_folders(home.path);
    dlog_restart();
    ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr));
    auto view = run_tasks({"journal"});
    on_click_log();
    test::isolate_user_folders(home.path);
    EXPECT_EQ(view.status, 1u);
    EXPECT_EQ(view.err, "kelbrin-tasks: no data folder: LOCALAPPDATA is unset\n");
    EXPECT_EQ(
        test::log_messages(),
        std::vector<std::string>{"-, error, log, , to, , no data folder: LOCALAPPDATA is unset"});
}

// The registry tests (suites whose names begin with "Registry", and TasksCommand, which clears
// the value) take turns on the settings value.
TEST(RegistryFolders, TheTasksCommandListsTheFoldersTheWindowRegistered) {
    TempDir home;
    test::isolate_user_folders(home.path);
    TempDir tree;
    for (const char* name :
         {"260115_今日.txt", "保留\\260101_held", "済\\2601\\260101_done", "260116_tomorrow"}) {
        make_file(tree / name);
    }
    std::vector<std::string> record = {home / "gone", tree.path};
    record.resize(35);
    test::write_stored_value(join_settings(record));

    auto run = run_tasks({"list", "--today", "2026-01-15"});
    EXPECT_EQ(run.status, 1u);
    EXPECT_EQ(run.err, "kelbrin-tasks: not a folder: " + (home / "gone") + "\n");
    EXPECT_EQ(run.out, "2026-01-01\t-14\t" + tree.path + "\t保留\\260101_held\n" +
                           "2026-01-15\t0\t" + tree.path + "\t260115_今日.txt\n");
    EXPECT_EQ(run_tasks({"folders"}).out, (home / "gone") + "\n" + tree.path + "\n");
}

// A folder registered as itself and under another name (a link that a Linux program made, which
// Wine shows as a reparse point, to it or into it) is one folder: its tasks once.
TEST(TasksCommand, TheSameFolderUnderAnotherNameIsListedOnce) {
    TempDir home;
    test::isolate_user_folders(home.path);
    TempDir tree;
    make_file(tree / "260101_a.txt");
    make_file(tree / "sub\\260102_b.txt");
    test::Links links;
    links.make(tree.path, home / "whole");
    links.make(tree / "sub", home / "inner");
    auto listed = [&](const std::vector<std::string>& folders) {
        std::vector<std::string> args = {"list", "--all", "--today", "2026-01-15"};
        for (const auto& folder : folders) args.insert(args.end(), {"--folder", folder});
        auto run = run_tasks(args);
        EXPECT_EQ(run.status, 0u) << run.err;
        return std::count(run.out.begin(), run.out.end(), '\n');
    };
    EXPECT_EQ(listed({tree.path}), 2);
    EXPECT_EQ(listed({tree.path, home / "whole"}), 2);
    EXPECT_EQ(listed({home / "whole", tree.path}), 2);
    EXPECT_EQ(listed({tree.path, home / "inner"}), 2);
}

}  // namespace
}  // namespace kelbrin
