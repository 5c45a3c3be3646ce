// The built kelbrin-tasks run on trees made here: its lists against the window's own scan, the
// registered folders, colour on a pseudo-terminal, and shortcuts opened through a stand-in
// xdg-open that records its arguments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>

#include "cli/tasks_runner.h"
#include "platform/shell_link.h"
#include "settings/record.h"
#include "support/slowfs_mount.h"
#include "support/test_support.h"
#include "tasks/scan.h"

namespace kelbrin {
namespace {

using test::lines_of;
using test::make_file;
using test::Outcome;
using test::run_tasks;
using test::TempDir;
namespace fs = std::filesystem;

// The same day as the --today passed to the command, so the scan and the command count from one
// date whatever the clock says.
constexpr Date TODAY{2026, 1, 15};

// The full paths of the listed tasks: folder and relative path, the last two fields.
std::vector<std::string> listed_paths(const std::string& out) {
    // The tabs are looked for from the end: "2026-01-15\t0\t/w/a\tsub/x" gives /w/a/sub/x. This
    // works because a tab inside a name is listed as '?' and so cannot be taken for a separator.
    std::vector<std::string> paths;
    for (const auto& line : lines_of(out)) {
        size_t rel = line.rfind('\t');
        size_t folder = line.rfind('\t', rel - 1);
        paths.push_back(line.substr(folder + 1, rel - folder - 1) + "/" + line.substr(rel + 1));
    }
    return paths;
}

// Two folders with tasks due on every day that a filter tells apart, undated files, done and
// pending folders at several depths, and links to a folder and to a file.
struct Trees {
    // root comes first because members are initialised in the order they are declared, and both
    // paths below are built from it.
    TempDir root;
    std::string a = root / "a", b = root / "b";
    Trees() {
        // Of these 16 files, 14 are tasks for --all: the two in folders named exactly 済 are done.
        // 済x is an ordinary folder. Seven are overdue or due on 15 January 2026, three of them on
        // 1 January at different depths. Tests below rely on these counts, so a file added here
        // changes them.
        for (const char* name :
             {"251231_last_year", "260114_yesterday", "260115_today", "260116_tomorrow",
              "260122_in_seven", "260123_in_eight", "990101_far", "plain.txt",
              "sub/deeper/260101_deep", "sub/済/260101_done", "済/260101_done_top",
              "保留/260101_held", "保留/held_undated", "保留/inner/260101_not_directly",
              "sub/保留/260301_held_below", "sub/済x/260115_not_done_folder"}) {
            make_file(a + "/" + name);
        }
        // 2027 has no 29 February, so that file counts as undated.
        for (const char* name : {"260115_b_today", "270229_no_such_day", "保留/260120_b_held"}) {
            make_file(b + "/" + name);
        }
        // The link to a folder is not followed when b is walked. The link to a file is a task
        // under its own name, due on the 13th and not on its target's 14th. That gives b four
        // tasks in all, two of them due by the 15th.
        link(a + "/sub", b + "/link_to_folder");
        link(a + "/260114_yesterday", b + "/260113_link_to_file");
    }

    // Throws rather than returns, so that no test runs on a tree that lacks a link. Being static,
    // it can be used without building the trees.
    static void link(const std::string& target, const std::string& at) {
        if (symlink(target.c_str(), at.c_str()) != 0) throw std::runtime_error("symlink " + at);
    }
};

TEST(TasksCommand, EveryFilterListsWhatTheWindowsScanFinds) {
    Trees trees;
    // Each set of options stands beside the window's filter that has to find the same files. No
    // option and --within 0 share one filter: overdue and due today.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "失"},
        {{"--within", "0"}, "失"},
        {{"--within", "1"}, "1"},
        {{"--within", "7"}, "7"},
        {{"--all"}, "全"},
        {{"--on-hold"}, "保"},
    };
    for (const auto& [options, filter] : cases) {
        std::vector<std::string> args = {"list",  "--folder", trees.a,     "--folder",
                                         trees.b, "--today",  "2026-01-15"};
        args.insert(args.end(), options.begin(), options.end());
        Outcome run = run_tasks(args);
        ASSERT_EQ(run.status, 0) << filter << run.err;
        auto listed = listed_paths(run.out);
        auto expected = scan_folder(trees.a, filter, TODAY);
        for (const auto& path : scan_folder(trees.b, filter, TODAY)) expected.push_back(path);
        ASSERT_LT(expected.size(), COUNTER);
        // Multisets leave the order out, as the scans of the two folders are simply joined, but
        // still show a file listed twice or missing.
        EXPECT_EQ(std::multiset<std::string>(listed.begin(), listed.end()),
                  std::multiset<std::string>(expected.begin(), expected.end()))
            << filter << "\n"
            << run.out;
    }
}

TEST(TasksCommand, SortedByDueDateThenPathAcrossFolders) {
    Trees trees;
    // b is given first, yet tasks of one day are ordered by full path, so those of a come before
    // those of b. Seven days reach the 22nd and leave out the 23rd.
    Outcome run = run_tasks({"list", "--within", "7", "--folder", trees.b, "--folder", trees.a,
                             "--today", "2026-01-15"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected = {
        "2025-12-31\t-15\t" + trees.a + "\t251231_last_year",
        "2026-01-01\t-14\t" + trees.a + "\tsub/deeper/260101_deep",
        "2026-01-01\t-14\t" + trees.a + "\t保留/260101_held",
        "2026-01-01\t-14\t" + trees.a + "\t保留/inner/260101_not_directly",
        "2026-01-13\t-2\t" + trees.b + "\t260113_link_to_file",
        "2026-01-14\t-1\t" + trees.a + "\t260114_yesterday",
        "2026-01-15\t0\t" + trees.a + "\t260115_today",
        "2026-01-15\t0\t" + trees.a + "\tsub/済x/260115_not_done_folder",
        "2026-01-15\t0\t" + trees.b + "\t260115_b_today",
        "2026-01-16\t1\t" + trees.a + "\t260116_tomorrow",
        "2026-01-20\t5\t" + trees.b + "\t保留/260120_b_held",
        "2026-01-22\t7\t" + trees.a + "\t260122_in_seven",
    };
    EXPECT_EQ(lines_of(run.out), expected);
}

TEST(TasksCommand, ListsTheRegisteredFoldersAndReportsOnesThatAreGone) {
    TempDir home;
    test::isolate_user_folders(home.path);
    Trees trees;
    // The missing folder stands between the other two, so the listing has to go on past it.
    std::vector<std::string> record = {trees.b, home / "gone", trees.a};
    record.resize(35);
    test::write_stored_value(join_settings(record));

    Outcome run = run_tasks({"list", "--today", "2026-01-15"});
    // The exit status tells of the missing folder although the list was written: 7 tasks of a and
    // 2 of b, due today or earlier.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kelbrin-tasks: not a folder: " + (home / "gone") + "\n");
    auto listed = listed_paths(run.out);
    EXPECT_EQ(listed.size(), 9u) << run.out;
    EXPECT_NE(std::find(listed.begin(), listed.end(), trees.b + "/260115_b_today"), listed.end());

    // --folder replaces the registered ones.
    run = run_tasks({"list", "--folder", trees.b, "--today", "2026-01-15"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(listed_paths(run.out), (std::vector<std::string>{trees.b + "/260113_link_to_file",
                                                               trees.b + "/260115_b_today"}));
}

// A share that fails a folder with an I/O error: what could be listed is, and the failure is
// said on standard error with exit status 1; a folder refused by its rights is passed over.
TEST(TasksCommand, AFolderTheShareFailsIsReported) {
    TempDir source;
    for (std::string name : {"a", "b"}) make_file(source / (name + "/260101_task"));
    // Both errors hit the folder b and leave a's task listed. EIO means that tasks may be missing,
    // so it is reported; EACCES is an answer about rights, which ends with status 0 and no
    // message.
    for (auto [error, status] : {std::pair{"EIO", 1}, std::pair{"EACCES", 0}}) {
        test::SlowFsMount share(source.path, {"--fail", std::string("/b:") + error});
        // Where the test file system cannot be mounted there is nothing to check, so the test is
        // skipped and gives the reason.
        if (share.path.empty()) GTEST_SKIP() << share.error;
        Outcome run = run_tasks({"list", "--all", "--folder", share.path, "--today", "2026-01-15"});
        EXPECT_EQ(run.status, status) << error;
        EXPECT_EQ(listed_paths(run.out), std::vector<std::string>{share.path + "/a/260101_task"});
        EXPECT_EQ(run.err, status == 0 ? ""
                                       : "kelbrin-tasks: cannot list " + share.path +
                                             "/b: Input/output error\n");
    }
}

// Having no folders is not an error. The hint goes to standard error, so a script that reads the
// list gets an empty one.
TEST(TasksCommand, NothingRegisteredListsNothing) {
    TempDir home;
    test::isolate_user_folders(home.path);
    Outcome run = run_tasks({"list", "--today", "2026-01-15"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no folders"), std::string::npos) << run.err;
}

// Help and version go to standard output with status 0 and nothing on standard error. A usage
// error gives 2, apart from the 1 of a run that failed. No command, an unknown option, a day that
// does not exist and an option without its value are all usage errors.
TEST(TasksCommand, ExitStatusOfUsageErrorsHelpAndVersion) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        const char* out_begins;
    } cases[] = {
        {{"--help"}, {}, 0, "usage: kelbrin-tasks COMMAND"},
        {{"list", "--help"}, {}, 0, "usage: kelbrin-tasks list"},
        {{"notify", "--help"}, {}, 0, "usage: kelbrin-tasks notify"},
        {{"open", "--help"}, {}, 0, "usage: kelbrin-tasks open"},
        {{"--version"}, {}, 0, "kelbrin-tasks 1.05\n"},
        {{}, {}, 2, ""},
        {{"list", "--bogus"}, {}, 2, ""},
        {{"list", "--folder", "/", "--today", "2026-02-30"}, {}, 2, ""},
        {{"list", "--today"}, {}, 2, ""},
    };
    for (const auto& c : cases) {
        Outcome run = run_tasks(c.args, c.env);
        std::string shown = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(run.status, c.status) << shown << run.err;
        EXPECT_TRUE(run.out.starts_with(c.out_begins)) << shown << run.out;
        EXPECT_EQ(run.err.empty(), c.status == 0) << shown << run.err;
    }
}

// Runs the command on a pseudo-terminal and gives what the terminal received.
std::string on_terminal(const std::vector<std::string>& args, const char* no_color) {
    // forkpty makes the terminal the child's standard input, output and error, so the command
    // finds a terminal where a pipe would switch the colours off.
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        // A null pointer leaves the variable as it was inherited; an empty string sets it to
        // nothing, which is a case of its own.
        if (no_color != nullptr) setenv("NO_COLOR", no_color, 1);
        std::vector<char*> argv{const_cast<char*>(KELBRIN_TASKS)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KELBRIN_TASKS, argv.data());
        // Reached only if execv fails. _exit ends the child at once, without running the exit
        // handlers copied from the test program.
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    // Reading comes before waiting: a child that fills the terminal's buffer blocks until it is
    // read, so waiting first could hang. Once the child has closed its side, Linux ends the
    // reading with an error rather than 0, and the loop takes both as the end.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
    close(master);
    waitpid(child, nullptr, 0);
    return seen;
}

TEST(TasksCommand, ColourOnlyOnATerminalWithoutNoColor) {
    Trees trees;
    // b/.. is the root of the trees and so holds a as well. One day ahead brings in an overdue
    // task, today's and tomorrow's, one for each way a line can look.
    std::vector<std::string> args = {"list",     "--within",      "1",
                                     "--folder", trees.b + "/..", "--folder",
                                     trees.a,    "--today",       "2026-01-15"};
    std::string coloured = on_terminal(args, nullptr);
    EXPECT_NE(coloured.find("\033[31m2026-01-14\t-1\t"), std::string::npos) << coloured;
    EXPECT_NE(coloured.find("\033[1m2026-01-15\t0\t"), std::string::npos) << coloured;
    // Tomorrow's date has to follow the line end directly, which leaves no room for a colour
    // sequence.
    EXPECT_NE(coloured.find("\n2026-01-16\t1\t"), std::string::npos) << coloured;

    EXPECT_EQ(on_terminal(args, "1").find('\033'), std::string::npos);
    EXPECT_NE(on_terminal(args, "").find('\033'), std::string::npos);  // empty: as if unset
    Outcome piped = run_tasks(args);
    EXPECT_NE(piped.out.find("2026-01-14"), std::string::npos);
    EXPECT_EQ(piped.out.find('\033'), std::string::npos);
}

// Returns the shortcut's path so that a call can stand among the command's arguments. save has to
// come after the target is set.
std::string shortcut_to(const std::string& lnk, const std::string& target) {
    ShortcutObject link = CreateNewShortCut(lnk);
    link.set_target_path(target);
    link.save();
    return lnk;
}

TEST(TasksOpen, HandsTheTargetOfKelbrinsShortcutsToTheLauncherAsOneArgument) {
    TempDir work;
    TempDir bin;
    test::LauncherStandIn launcher(bin.path);
    // A shell given this name would split it at the spaces and run the touch inside $( ). The name
    // has to arrive whole, as data.
    std::string odd = work / "報告 $(touch pwned); 'q'.txt";
    test::write_file(odd, "x");
    test::make_dirs(work / "folder");
    const std::string targets[] = {odd, work / "folder", "https://example.org/a?b=1&c=2"};
    for (const auto& target : targets) {
        std::string lnk =
            shortcut_to(work / ("260101_" + std::to_string(&target - targets) + ".lnk"), target);
        Outcome run = run_tasks({"open", lnk});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(launcher.next_launch_counted(), (std::vector<std::string>{"1", target}));
    }
    // Had a shell run the command in the name, the file would lie in the work folder or in the
    // test's own working folder.
    EXPECT_FALSE(test::exists(work / "pwned"));
    EXPECT_FALSE(test::exists("pwned"));
}

TEST(TasksOpen, WindowsSamplesOpenOnlyTheirWebAddress) {
    TempDir bin;
    test::LauncherStandIn launcher(bin.path);
    std::string lnk = std::string(KELBRIN_TESTDATA) + "/lnk/";
    Outcome run = run_tasks({"open", lnk + "12_win10_url_http.lnk"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(launcher.next_launch_counted(),
              (std::vector<std::string>{
                  "1", "http://go.microsoft.com/fwlink/?LinkID=219472&clcid=0x409"}));

    // Targets that name a drive, a server or a Windows variable have no meaning here. The command
    // repeats the path in its message, exits with 1 and starts no launcher. For the server path
    // the two leading backslashes are compared.
    const std::pair<const char*, const char*> windows_only[] = {
        {"01_ms_format_example_c_test_a_txt.lnk", "C:\\test\\a.txt"},
        {"04_win10_folder_on_D.lnk", "D:\\Dropbox\\XW training material\\!!!ERZ Class\\Labs"},
        {"10_unc_unicode_linkinfo_hdr_0x24.lnk", "\\\\"},
        {"14_win7_env_block_only_calc.lnk", "%windir%\\system32\\calc.exe"},
    };
    for (const auto& [sample, target] : windows_only) {
        run = run_tasks({"open", lnk + sample});
        EXPECT_EQ(run.status, 1) << sample;
        EXPECT_NE(run.err.find("path of another system: " + std::string(target)), std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(launcher.launched()) << sample;
    }
}

// Windows' samples in a tree like the one they were made in: the local file opens.
TEST(TasksOpen, WindowsSamplesOpenTheLocalTargetOfTheirRelativePath) {
    TempDir work;
    TempDir bin;
    test::LauncherStandIn launcher(bin.path);
    std::string lnk = std::string(KELBRIN_TESTDATA) + "/lnk/";
    // The second shortcut goes six folders down while its target lies beside a, so its relative
    // path has to be followed upwards from the shortcut's own folder.
    test::make_dirs(work / "a/b/c/d/e/f");
    test::make_dirs(work / "Windows/System32");
    test::write_file(work / "Windows/System32/calc.exe", "");
    test::write_file(work / "a.txt", "");
    const std::pair<std::string, std::string> cases[] = {
        {"01_ms_format_example_c_test_a_txt.lnk", work / "a.txt"},
        {"a/b/c/d/e/f/14_win7_env_block_only_calc.lnk", work / "Windows/System32/calc.exe"},
    };
    for (const auto& [shortcut, target] : cases) {
        // The samples are copied into the tree because the place of the shortcut decides what its
        // relative path leads to.
        test::write_file(
            work / shortcut,
            test::read_file(lnk + std::filesystem::path(shortcut).filename().string()));
        Outcome run = run_tasks({"open", work / shortcut});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(launcher.next_launch_counted(), (std::vector<std::string>{"1", target}));
    }
    // Named from the working folder, as a file manager or a user in a terminal names it.
    Outcome run = run_tasks({"open", "01_ms_format_example_c_test_a_txt.lnk"}, {}, work.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(launcher.next_launch_counted(), (std::vector<std::string>{"1", work / "a.txt"}));
}

TEST(TasksOpen, ClearErrorsForWhatCannotBeOpened) {
    TempDir work;
    TempDir bin;
    test::LauncherStandIn launcher(bin.path);
    std::string gone = work / "gone.txt";
    test::write_file(gone, "");
    // The shortcut is made while its target exists, and the target is removed afterwards, as
    // happens when a file is deleted.
    std::string dangling = shortcut_to(work / "260101_gone.lnk", gone);
    unlink(gone.c_str());
    test::write_file(work / "broken.lnk", "not a shortcut");
    test::write_file(work / "notes.txt", "");
    // The link itself exists but leads nowhere. A shortcut to it has to fail like one to a missing
    // file, so the check for the target must follow links.
    Trees::link(work / "nowhere", work / "link");
    std::string to_dangling_link = shortcut_to(work / "260101_link.lnk", work / "link");
    // A file that does not end in .lnk and a folder are refused as no shortcut, while a .lnk with
    // other content gets as far as being read. Each message begins with the program's name, and
    // each status is 1.
    const std::pair<std::string, const char*> cases[] = {
        {dangling, "the target does not exist: "},
        {work / "broken.lnk", "cannot read "},
        {to_dangling_link, "the target does not exist: "},
        {work / "notes.txt", "not a shortcut file"},
        {work / "missing.lnk", "no such file: "},
        {work.path, "not a shortcut file"},
    };
    for (const auto& [file, message] : cases) {
        Outcome run = run_tasks({"open", file});
        EXPECT_EQ(run.status, 1) << file;
        EXPECT_TRUE(run.err.starts_with(std::string("kelbrin-tasks: ") + message)) << run.err;
    }
    // Checked once after all the cases: none of them may have reached the launcher.
    EXPECT_FALSE(launcher.launched());
}

TEST(TasksOpen, TheLaunchersFailureIsReportedWithItsOwnWords) {
    TempDir work;
    TempDir bin;
    // This launcher fails on purpose: it writes its argument in a message to standard error and
    // exits with 3.
    test::write_file(bin / "xdg-open",
                     "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\n"
                     "exit 3\n");
    chmod((bin / "xdg-open").c_str(), 0755);
    std::string target = work / "report.txt";
    test::write_file(target, "");
    Outcome run = run_tasks({"open", shortcut_to(work / "260101_r.lnk", target)},
                            {"PATH=" + bin.path + ":" + getenv("PATH")});
    // The launcher's 3 appears in the message, while the command's own status is 1. The launcher's
    // words come first because it has finished by the time the command reports.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "xdg-open: no method available for opening '" + target +
                           "'\nkelbrin-tasks: cannot open " + target +
                           ": xdg-open failed with exit status 3\n");
}

// The lines as they are listed, in their order, without the dates.
std::vector<std::string> folders_and_paths(const std::string& out) {
    // Skips two tabs, after the date and after the days left: "2026-01-01\t-14\t/w\tsub/x" gives
    // "/w\tsub/x".
    std::vector<std::string> listed;
    for (const auto& line : lines_of(out)) {
        listed.push_back(line.substr(line.find('\t', line.find('\t') + 1) + 1));
    }
    return listed;
}

TEST(TasksCommand, OverlappingFoldersListEachFileOnceUnderTheFirstThatHoldsIt) {
    Trees trees;
    std::string sub = trees.a + "/sub";
    auto list = [&](std::vector<std::string> folders) {
        std::vector<std::string> args = {"list", "--all", "--today", "2026-01-15"};
        for (const auto& folder : folders) {
            args.push_back("--folder");
            args.push_back(folder);
        }
        Outcome run = run_tasks(args);
        EXPECT_EQ(run.status, 0) << run.err;
        auto listed = folders_and_paths(run.out);
        // Sorted because the tests compare which files are listed and under which folder; the
        // order has its own test.
        std::sort(listed.begin(), listed.end());
        return listed;
    };
    std::vector<std::string> a_alone = list({trees.a});
    ASSERT_EQ(a_alone.size(), 14u);
    // A folder given twice, spelled another way or lying inside an earlier one adds nothing, and
    // the files keep the folder that came first.
    EXPECT_EQ(list({trees.a, trees.a}), a_alone);
    EXPECT_EQ(list({trees.a, trees.a + "/./"}), a_alone);
    EXPECT_EQ(list({trees.a, sub}), a_alone);
    // The folder inside, registered first, keeps its files; the other lists the rest.
    auto inner_first = list({sub, trees.a});
    EXPECT_EQ(inner_first.size(), a_alone.size());
    const std::string in_sub[] = {sub + "\tdeeper/260101_deep", sub + "\t保留/260301_held_below",
                                  sub + "\t済x/260115_not_done_folder"};
    for (const auto& line : in_sub) {
        EXPECT_NE(std::find(inner_first.begin(), inner_first.end(), line), inner_first.end())
            << line;
    }
    // What the outer walk never reaches stays with the inner folder: a done folder, a link.
    auto with_done = list({trees.a, sub + "/済"});
    EXPECT_EQ(with_done.size(), a_alone.size() + 1);
    EXPECT_NE(std::find(with_done.begin(), with_done.end(), sub + "/済\t260101_done"),
              with_done.end());
    EXPECT_EQ(list({trees.b, trees.b + "/link_to_folder"}).size(), 4u + 3u);  // b's, then sub's
}

// A folder registered as itself and under another name (a link to it or into it, a second
// mount of it) is one folder: each file listed once, as the notification counts them.
TEST(TasksCommand, TheSameFolderUnderAnotherNameIsListedOnce) {
    // whole is another name for a, and inner is another name for a folder inside it. Neither shows
    // in the spelling of the paths, so the folders have to be compared by what they lead to.
    Trees trees;
    const std::string whole = trees.root / "whole", inner = trees.root / "inner";
    ASSERT_EQ(symlink(trees.a.c_str(), whole.c_str()), 0);
    ASSERT_EQ(symlink((trees.a + "/sub").c_str(), inner.c_str()), 0);
    auto count = [&](std::vector<std::string> folders) {
        std::vector<std::string> args = {"list", "--all", "--today", "2026-01-15"};
        for (const auto& folder : folders) args.insert(args.end(), {"--folder", folder});
        Outcome run = run_tasks(args);
        EXPECT_EQ(run.status, 0) << run.err;
        // Each file as the system sees it, whichever name listed it.
        auto listed = folders_and_paths(run.out);
        std::set<std::string> files;
        // canonical resolves the links, so a file listed under two names becomes one entry of the
        // set, and the set is then smaller than the list.
        for (const auto& entry : listed) {
            size_t tab = entry.find('\t');
            files.insert(
                std::filesystem::canonical(entry.substr(0, tab) + "/" + entry.substr(tab + 1)));
        }
        EXPECT_EQ(files.size(), listed.size()) << run.out;
        return listed.size();
    };
    const size_t a_alone = count({trees.a});
    ASSERT_EQ(a_alone, 14u);
    EXPECT_EQ(count({trees.a, whole}), a_alone);
    EXPECT_EQ(count({whole, trees.a}), a_alone);
    EXPECT_EQ(count({trees.a, inner}), a_alone);
    EXPECT_EQ(count({inner, trees.a}), a_alone);
    // Another mount of the same folder: the same device and inode under a path of its own.
    const std::string mounted = trees.root / "mounted";
    test::make_dirs(mounted);
    // A bind mount needs rights that a test run may lack. The checks of the links are done by
    // then, so the skip leaves out the mounts alone.
    if (mount(trees.a.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    }
    // canonical does not see through a mount, so a file listed twice would pass as two files
    // inside count. Comparing the number with that of a alone catches it.
    EXPECT_EQ(count({trees.a, mounted}), a_alone);
    EXPECT_EQ(count({mounted, whole, trees.a}), a_alone);
    // Detached before the trees go out of scope, as a folder that is still a mount point cannot be
    // removed. MNT_DETACH works even while something is using the mount.
    umount2(mounted.c_str(), MNT_DETACH);
}

TEST(TasksCommand, AFolderThatCannotBeReadIsNamedAndTheOthersListed) {
    TempDir root;
    // The user nobody has to pass through this folder to reach the program and both test folders.
    chmod(root.path.c_str(), 0755);
    std::string open = root / "open", closed = root / "closed";
    make_file(open + "/260101_open");
    make_file(closed + "/260101_closed");
    chmod(open.c_str(), 0755);
    chmod(closed.c_str(), 0);
    // The build may lie below a folder closed to others (a clone in a private temporary folder):
    // nobody runs a copy of the program from the test's own open folder.
    std::string program = root / "kelbrin-tasks";
    fs::copy_file(KELBRIN_TASKS, program);
    constexpr const char* unreachable = "unreachable";
    // A test run as root could read closed whatever its mode, so the command runs as nobody.
    // Status, errors and list come back as one string, with the status on the first line.
    auto seen = test::run_unprivileged([&] {
        if (access(program.c_str(), X_OK) != 0) return std::string(unreachable);
        Outcome run = run_tasks({"list", "--folder", closed, "--folder", open}, {}, "", program);
        return std::to_string(run.status) + "\n" + run.err + run.out;
    });
    // The rights are given back before anything can leave the test, so that the folder can be
    // cleaned up after a skip as well.
    chmod(closed.c_str(), 0700);
    if (!seen) GTEST_SKIP() << "cannot run as the user nobody";
    if (*seen == unreachable) {
        GTEST_SKIP() << "the user nobody cannot reach " << program
                     << ": a folder above the temporary folder is closed to others";
    }
    auto lines = lines_of(*seen);
    // One line each for the status, the error and the task. closed is named first on the command
    // line, so the listing went on after the failure.
    ASSERT_EQ(lines.size(), 3u) << *seen;
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(lines[1], "kelbrin-tasks: cannot read " + closed + ": Permission denied");
    EXPECT_TRUE(lines[2].ends_with("\t" + open + "\t260101_open")) << lines[2];
}

TEST(TasksCommand, ASettingsValueEndedByALineEndKeepsItsLastFolder) {
    TempDir home;
    test::isolate_user_folders(home.path);
    Trees trees;
    for (const char* end : {"\n", "\r\n"}) {
        // a comes last in the value, directly before the line end. If the line end stayed part of
        // the name, a would be reported as missing. The folders command prints a first although b
        // is stored first.
        test::write_stored_value(trees.b + "," + trees.a + end);
        Outcome run = run_tasks({"folders"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, trees.a + "\n" + trees.b + "\n");
        // Listing has to read the value the same way: the task can only appear if the name of a
        // was cut correctly.
        run = run_tasks({"list", "--today", "2026-01-15"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("\t" + trees.a + "\t260115_today\n"), std::string::npos) << run.out;
    }
}

TEST(TasksCommand, ARelativeConfigurationFolderIsIgnoredForTheDefault) {
    TempDir home;
    Trees trees;
    // Both places hold a valid setting with a different folder, so the output tells which one was
    // read.
    for (auto [folder, value] :
         {std::pair{home / ".config", trees.a}, {home / "elsewhere", trees.b}}) {
        test::make_dirs(folder + "/Ostvale/Kelbrin");
        test::write_file(folder + "/Ostvale/Kelbrin/value", value);
    }
    // The command starts in home, where the relative name elsewhere leads to an existing setting.
    // It still has to be passed over, since the XDG rules accept absolute paths only, and .config
    // under HOME is used.
    Outcome run =
        run_tasks({"folders"}, {"HOME=" + home.path, "XDG_CONFIG_HOME=elsewhere"}, home.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, trees.a + "\n");
}

}  // namespace
}  // namespace kelbrin
