// kelbrin-tasks undo: which entries the journal leaves to take back, and the built command run
// on real trees after real done, hold and postpone, with refusals and two undos at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>

#include "cli/tasks_runner.h"
#include "cli/undo.h"
#include "platform/codepage.h"
#include "support/slowfs_mount.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

using test::make_file;
using test::Outcome;
using test::run_tasks;
using test::TempDir;

// Journal text (UTF-8 lines without the header) as the program writes it: code page 932, CR LF.
std::string journal_of(const std::vector<std::string>& entries) {
    std::string text = "操作ガイド\thttp://x\r\n日時\t主操作\t対象ファイル\tデータ\r\n";
    for (const auto& entry : entries) text += "26/01/15 09:00:00\t" + entry + "\r\n";
    return cp932_encode(text).value();
}

TEST(UndoJournal, OpenEntriesAreTheLatestOperationsNotYetTakenBack) {
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        std::vector<size_t> open;  // newest first
    } cases[] = {
        {"open and unknown words are passed over",
         {"済\t/w/a\t/w/済/2601/a", "開く\t/w/b", "ログ\t/x\t/y"},
         {0}},
        {"an undo takes back the latest entry with its pair of paths",
         {"済\t/w/a\t/w/済/2601/a", "保留\t/w/b\t/w/保留/b", "取消\t/w/保留/b\t/w/b"},
         {0}},
        {"after two undos the third latest is next",
         {"済\t/w/a\t/w/済/2601/a", "移動\t/w/b\t/d/b", "延期\t/w/c\t/w/d", "取消\t/w/d\t/w/c",
          "取消\t/d/b\t/w/b"},
         {0}},
        {"the same pair twice: one undo takes back the later only",
         {"済\t/w/a\t/w/済/2601/a", "取消\t/w/済/2601/a\t/w/a", "済\t/w/a\t/w/済/2601/a",
          "取消\t/w/済/2601/a\t/w/a"},
         {}},
        {"a shortcut's creation names the shortcut first",
         {"作成\t/d/260120_m.lnk\t/in/m.txt", "回覧\t/w/a\t/d/260120_a.lnk", "コピー\t/w/b\t/d/b",
          "取消\t/d/260120_m.lnk\t/in/m.txt"},
         {2, 1}},
        {"an undo of another pair takes back nothing",
         {"済\t/w/a\t/w/済/2601/a", "取消\t/w/a\t/w/済/2601/a"},
         {0}},
        {"an entry without its data field", {"済\t/w/a"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto records = cli::journal_records(journal_of(c.entries));
        ASSERT_TRUE(records);
        EXPECT_EQ(cli::open_entries(*records), c.open);
    }
    EXPECT_FALSE(cli::journal_records("h\r\nh\r\n\x82\x20\r\n"));  // not code page 932
}

// Where done files the task today: 済/<YYMM> beside it.
std::string done_path(const std::string& task) {
    std::time_t now = std::time(nullptr);
    char month[8];
    std::strftime(month, sizeof month, "%y%m", std::localtime(&now));
    size_t slash = task.rfind('/');
    return task.substr(0, slash) + "/済/" + month + task.substr(slash);
}

std::vector<std::string> undo_entries() {
    std::vector<std::string> undone;
    for (const auto& entry : test::journal_entries()) {
        if (entry.starts_with("取消\t")) undone.push_back(entry);
    }
    return undone;
}

class Undo : public ::testing::Test {
  protected:
    void SetUp() override { test::isolate_user_folders(user.path); }
    // The tasks a.txt, sub/b.xlsx and c of the tree at `root`.
    void make_tree(const std::string& at) {
        root = at;
        test::make_old_file(root + "/260101_a.txt", "a");
        test::make_old_file(root + "/sub/260102 b 報告.xlsx", "b");
        test::make_old_file(root + "/260103_c", "c");
    }
    // done a, hold b, postpone c by a day: three entries, newest last.
    void act() {
        ASSERT_EQ(run_tasks({"done", root + "/260101_a.txt"}).status, 0);
        ASSERT_EQ(run_tasks({"hold", root + "/sub/260102 b 報告.xlsx"}).status, 0);
        ASSERT_EQ(run_tasks({"postpone", "--by", "1", root + "/260103_c"}).status, 0);
    }
    TempDir user;
    TempDir work;
    std::string root;
};

// The three operations taken back leave the tree as it was, on the test's own disk, on tmpfs and
// on a share with a millisecond per request.
TEST_F(Undo, DoneHoldAndPostponeAreTakenBackExactly) {
    test::SmallDisk tmpfs(1 << 20);
    TempDir share_source;
    test::SlowFsMount share(share_source.path, {"--delay-us", "1000"});
    struct Case {
        const char* what;
        std::string root;
        std::string skip;
    } cases[] = {{"disk", work / "tree", ""},
                 {"tmpfs", tmpfs.path + "/tree", tmpfs.error},
                 {"share", share.path + "/tree", share.error}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.skip.empty()) {
            ADD_FAILURE() << "cannot mount: " << c.skip;
            continue;
        }
        test::isolate_user_folders(user / c.what);
        make_tree(c.root);
        const std::string before = test::tree_of(root);
        act();
        ASSERT_NE(test::tree_of(root), before);

        Outcome undo = run_tasks({"undo", "--last", "3"});

        EXPECT_EQ(undo.status, 0) << undo.err;
        EXPECT_EQ(test::tree_of(root), before);  // 済/2601 and 保留 gone with the files
        EXPECT_EQ(test::lines_of(undo.out),
                  (std::vector<std::string>{
                      "taken back: 延期 " + root + "/260104_c → " + root + "/260103_c",
                      "taken back: 保留 " + root + "/sub/保留/260102 b 報告.xlsx → " + root +
                          "/sub/260102 b 報告.xlsx",
                      "taken back: 済 " + done_path(root + "/260101_a.txt") + " → " + root +
                          "/260101_a.txt"}));
        EXPECT_EQ(undo_entries().size(), 3u);
        EXPECT_EQ(undo_entries()[0], "取消\t" + root + "/260104_c\t" + root + "/260103_c");

        Outcome again = run_tasks({"undo"});  // an undo is not itself taken back
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.out, "nothing to take back\n");
        EXPECT_EQ(test::tree_of(root), before);
    }
}

TEST_F(Undo, AnUndoGoesOnToTheEntryBeforeTheOneItTookBack) {
    make_tree(work / "tree");
    act();
    for (const char* back : {"260104_c", "sub/保留/260102 b 報告.xlsx"}) {
        Outcome undo = run_tasks({"undo"});
        EXPECT_EQ(undo.status, 0) << undo.err;
        EXPECT_NE(undo.out.find(root + "/" + back + " →"), std::string::npos) << undo.out;
    }
    EXPECT_TRUE(test::exists(root + "/sub/260102 b 報告.xlsx"));
    EXPECT_FALSE(test::exists(root + "/260101_a.txt"));  // the third is still done
}

TEST_F(Undo, ADryRunPrintsWhatItWouldDoAndChangesNothing) {
    make_tree(work / "tree");
    act();
    const std::string after = test::tree_of(root);
    const auto journal = test::read_file(test::journal_file());

    Outcome dry = run_tasks({"undo", "--dry-run", "--last", "2"});

    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(test::lines_of(dry.out).size(), 2u);
    EXPECT_TRUE(dry.out.starts_with("would take back: 延期 " + root + "/260104_c → ")) << dry.out;
    EXPECT_EQ(test::tree_of(root), after);
    EXPECT_EQ(test::read_file(test::journal_file()), journal);
}

// Each refusal leaves the files as they are, says why, and writes no "取消" entry.
TEST_F(Undo, RefusalsLeaveTheFilesAsTheyAre) {
    struct Case {
        const char* what;
        std::function<void(const std::string& task, const std::string& filed)> after_done;
        const char* reason;
    } cases[] = {
        {"the file is gone", [](auto&, auto& filed) { std::remove(filed.c_str()); },
         "it is no longer at"},
        {"something stands at the old path", [](auto& task, auto&) { make_file(task, "new"); },
         "something stands at"},
        // A second process saves the file, most often in the very second of the done.
        {"saved since by another process",
         [](auto&, auto& filed) {
             pid_t child = fork();
             if (child == 0) {
                 FILE* file = std::fopen(filed.c_str(), "a");
                 std::fputs(" edited", file);
                 _exit(std::fclose(file) == 0 ? 0 : 1);
             }
             int status = 0;
             waitpid(child, &status, 0);
         },
         "it was changed since the 済"},
        // Saved at the very start of the entry's second: an edit all the same.
        {"saved in the second of the done",
         [](auto&, auto& filed) {
             std::string journal = cp932_decode(test::read_file(test::journal_file())).value();
             std::tm stamp{};
             size_t at = journal.rfind("\r\n", journal.size() - 3) + 2;
             std::sscanf(journal.c_str() + at, "%2d/%2d/%2d %2d:%2d:%2d", &stamp.tm_year,
                         &stamp.tm_mon, &stamp.tm_mday, &stamp.tm_hour, &stamp.tm_min,
                         &stamp.tm_sec);
             stamp.tm_year += 100;
             stamp.tm_mon -= 1;
             stamp.tm_isdst = -1;
             struct timespec times[2] = {{std::mktime(&stamp), 0}, {std::mktime(&stamp), 0}};
             ::utimensat(AT_FDCWD, filed.c_str(), times, 0);
         },
         "it was changed since the 済"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::isolate_user_folders(user / c.what);
        const std::string task = work / c.what + "/260101_a.txt";
        test::make_old_file(task, "a");
        ASSERT_EQ(run_tasks({"done", task}).status, 0);
        std::string entry = test::journal_entries().at(0);
        std::string filed = entry.substr(entry.rfind('\t') + 1);
        c.after_done(task, filed);
        const std::string before = test::tree_of(work / c.what);

        Outcome undo = run_tasks({"undo"});

        EXPECT_EQ(undo.status, 1);
        EXPECT_NE(undo.err.find("not taken back: 済 " + filed), std::string::npos) << undo.err;
        EXPECT_NE(undo.err.find(c.reason), std::string::npos) << undo.err;
        EXPECT_EQ(test::tree_of(work / c.what), before);
        EXPECT_TRUE(undo_entries().empty());
    }
}

// done a, then postpone the done file: while the postpone cannot be taken back (a file stands at
// its old path), the done is not either, since what stands where it put the file is another one.
TEST_F(Undo, AnEntryWhoseFileWasMovedOnLaterIsRefused) {
    const std::string task = work / "260101_a.txt";
    test::make_old_file(task, "a");
    ASSERT_EQ(run_tasks({"done", task}).status, 0);
    std::string entry = test::journal_entries().at(0);
    std::string filed = entry.substr(entry.rfind('\t') + 1);
    ASSERT_EQ(run_tasks({"postpone", "--by", "1", filed}).status, 0);
    test::make_old_file(filed, "another a");
    const std::string before = test::tree_of(work.path);

    Outcome undo = run_tasks({"undo", "--last", "2"});

    EXPECT_EQ(undo.status, 1);
    auto errors = test::lines_of(undo.err);
    ASSERT_EQ(errors.size(), 2u) << undo.err;
    EXPECT_NE(errors[0].find("延期"), std::string::npos);
    EXPECT_NE(errors[1].find("moved on from there later (延期"), std::string::npos) << errors[1];
    EXPECT_EQ(test::tree_of(work.path), before);
    EXPECT_TRUE(undo_entries().empty());
}

TEST_F(Undo, TwoUndosAtOnceTakeBackTwoDifferentEntries) {
    make_tree(work / "tree");
    act();
    const std::string tasks = KELBRIN_TASKS;
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        pid_t child = fork();
        if (child == 0) {
            execl(tasks.c_str(), tasks.c_str(), "undo", static_cast<char*>(nullptr));
            _exit(127);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    auto undone = undo_entries();
    ASSERT_EQ(undone.size(), 2u);
    EXPECT_NE(undone[0], undone[1]);
    EXPECT_TRUE(test::exists(root + "/260103_c"));
    EXPECT_TRUE(test::exists(root + "/sub/260102 b 報告.xlsx"));
    EXPECT_FALSE(test::exists(root + "/260101_a.txt"));
}

TEST(UndoOptions, UsageErrors) {
    for (auto args : {std::vector<std::string>{"undo", "--last", "0"},
                      {"undo", "--last", "x"},
                      {"undo", "file"},
                      {"undo", "--today", "2026-01-01"}}) {
        EXPECT_EQ(run_tasks(args).status, 2) << args[1];
    }
}

}  // namespace
}  // namespace kelbrin
