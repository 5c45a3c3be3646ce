// done, hold, postpone and journal of kelbrin-tasks, run as built: checked against the window's
// own filing operation on the same tree, and with several writers of the journal at once.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <set>

#include "app/dlog.h"
#include "cli/tasks_runner.h"
#include "journal/journal.h"
#include "operations/open_done_pending.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

using test::lines_of;
using test::make_file;
using test::Outcome;
using test::run_tasks;
using test::TempDir;

// Every file below the folder with its content, as "path: content" lines.
std::vector<std::string> files_below(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            // Cutting off the folder leaves a leading slash: "/sub/260108_h: ...".
            files.push_back(entry.path().string().substr(folder.size()) + ": " +
                            test::read_file(entry.path().string()));
        }
    }
    // Directory iteration has no set order, and two of these lists are compared whole.
    std::sort(files.begin(), files.end());
    return files;
}

// The time stamp of a journal entry ("26/01/15 09:30:00\t...") as a local time.
std::tm stamp_of(const std::string& entry) {
    std::tm time{};
    std::sscanf(entry.c_str(), "%2d/%2d/%2d %2d:%2d:%2d", &time.tm_year, &time.tm_mon,
                &time.tm_mday, &time.tm_hour, &time.tm_min, &time.tm_sec);
    // tm counts from 1900 and from month 0: "26/01" is read as 26 and 1 and becomes 126 and 0.
    time.tm_year += 100;
    time.tm_mon -= 1;
    return time;
}

// The tasks of one test tree: filed, left where they are, or refused.
struct Tree {
    std::string root;
    explicit Tree(const std::string& at) : root(at) {
        for (const char* name :
             {"260101_a.txt", "sub/260102 b 報告.xlsx", "保留/260103_c", "済/260104_done_before",
              "260105_taken", "済/2601/260105_taken", "保留/260106_in_hold", "260107_held",
              "保留/260107_held", "sub/260108_h"}) {
            // Each file holds its own first name, so after a move the content still tells which
            // file it was, and a target overwritten by mistake would show.
            make_file(root + "/" + name, name);
        }
    }
};

// The same acts, one through the command and one through the window's operation, each in a user
// of its own and on the same tree; the window's operation takes the clock the command used.
TEST(TasksActing, DoneAndHoldDoWhatTheWindowsOwnOperationsDo) {
    TempDir work;
    // Both runs use this same path, because the journal, the log and the messages contain full
    // paths and are compared as text.
    const std::string root = work / "tree";
    // In order: two that move, one that moves out of 保留, one already in 済 that is left, and one
    // whose target name is taken.
    const std::vector<std::string> done = {root + "/260101_a.txt", "sub/260102 b 報告.xlsx",
                                           root + "/保留/260103_c", root + "/済/260104_done_before",
                                           root + "/260105_taken"};
    // In order: a taken name, the one task that moves, one already on hold, and a file that does
    // not exist.
    const std::vector<std::string> held = {root + "/260107_held", "sub/260108_h",
                                           root + "/保留/260106_in_hold", "./260101_gone"};
    // The command resolves relative names against its working folder, while the window's operation
    // is given full paths: "./260101_gone" loses two characters and gains the root.
    auto absolute = [&](const std::string& path) {
        return path.starts_with('/') ? path
                                     : root + "/" + path.substr(path.starts_with("./") ? 2 : 0);
    };

    TempDir command_user;
    test::isolate_user_folders(command_user.path);
    Tree command_tree(root);
    std::vector<std::string> args = {"done", "--today", "2026-01-15"};
    args.insert(args.end(), done.begin(), done.end());
    Outcome done_run = run_tasks(args, {}, root);
    args = {"hold"};
    args.insert(args.end(), held.begin(), held.end());
    Outcome hold_run = run_tasks(args, {}, root);
    EXPECT_EQ(done_run.status, 1);  // the taken name
    EXPECT_EQ(hold_run.status, 1);  // the taken name and the missing file
    // All results of the command are read now, before its tree is removed and the user folders
    // change.
    auto command_files = files_below(root);
    auto command_journal = test::read_file(test::journal_file());
    auto command_log = test::log_messages();
    auto command_entries = test::journal_entries();
    // These lines keep their time stamps, which the entries from journal_entries() lack; clock_of
    // needs them.
    auto full_entries = lines_of(cp932_decode(command_journal).value_or(""));
    // Three moves by done and one by hold. Stops here on any other count, as entries 0 and 3 are
    // indexed below.
    ASSERT_EQ(command_entries.size(), 4u) << command_journal;

    std::filesystem::remove_all(root);
    TempDir window_user;
    test::isolate_user_folders(window_user.path);
    dlog_restart();
    Tree window_tree(root);
    auto clock_of = [&](const std::string& task) {
        for (const auto& line : full_entries) {
            // The tabs on both sides make the whole field match, so a path that merely contains
            // the task's does not count.
            if (line.find("\t" + task + "\t") != std::string::npos) return stamp_of(line);
        }
        // Refused tasks have no entry to take a clock from. The date is the one given to --today,
        // so a refused move still aims at 済/2601 and its logged text can agree.
        return stamp_of("26/01/15 00:00:00");
    };
    for (const auto& task : done)
        file_task(FilingKind::done, absolute(task), clock_of(absolute(task)));
    for (const auto& task : held) {
        // The missing file is left out here; the command's own message for it is checked at the
        // end.
        if (path_exists(absolute(task))) {
            file_task(FilingKind::pending, absolute(task), clock_of(absolute(task)));
        }
    }
    EXPECT_EQ(files_below(root), command_files);
    // Byte for byte but the guide line, whose address names the resources beside each program.
    auto past_guide_line = [](const std::string& text) { return text.substr(text.find('\n')); };
    EXPECT_EQ(past_guide_line(test::read_file(test::journal_file())),
              past_guide_line(command_journal));
    EXPECT_EQ(test::log_messages(), command_log);

    EXPECT_EQ(command_entries[0],
              "済\t" + root + "/260101_a.txt\t" + root + "/済/2601/260101_a.txt");
    // The hold folder is made beside the task, in sub, not at the root of the tree.
    EXPECT_EQ(command_entries[3],
              "保留\t" + root + "/sub/260108_h\t" + root + "/sub/保留/260108_h");
    EXPECT_EQ(lines_of(done_run.out)[1],
              root + "/sub/260102 b 報告.xlsx -> " + root + "/sub/済/2601/260102 b 報告.xlsx");
    EXPECT_EQ(lines_of(done_run.err),
              (std::vector<std::string>{
                  "kelbrin-tasks: left as it is: " + root + "/済/260104_done_before",
                  "kelbrin-tasks: cannot move " + root + "/260105_taken to " + root +
                      "/済/2601/260105_taken: File exists: '" + root + "/260105_taken' -> '" +
                      root + "/済/2601/260105_taken'"}));
    EXPECT_EQ(
        lines_of(hold_run.err),
        (std::vector<std::string>{"kelbrin-tasks: cannot move " + root + "/260107_held to " + root +
                                      "/保留/260107_held: File exists: '" + root +
                                      "/260107_held' -> '" + root + "/保留/260107_held'",
                                  "kelbrin-tasks: left as it is: " + root + "/保留/260106_in_hold",
                                  "kelbrin-tasks: no such file: ./260101_gone"}));
}

// A colleague's link in place of 済, 済/<YYMM> or 保留 (here into a folder the desktop starts
// programs from) would take the task there: the command refuses it and leaves the task.
TEST(TasksActing, DoneAndHoldNeverFileThroughALink) {
    TempDir home;
    test::isolate_user_folders(home.path);
    TempDir work;
    const std::string autostart = home / "config/autostart", task = work / "260101_minutes.desktop";
    test::make_dirs(autostart);
    make_file(task, "task");
    struct Case {
        const char* command;
        std::string link, filed;
    } cases[] = {
        {"done", work / "済", work / "済/2601/260101_minutes.desktop"},
        {"done", work / "済/2601", work / "済/2601/260101_minutes.desktop"},
        {"hold", work / "保留", work / "保留/260101_minutes.desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        test::make_dirs(c.link.substr(0, c.link.rfind('/')));
        ASSERT_EQ(symlink(autostart.c_str(), c.link.c_str()), 0);
        Outcome run = c.command == std::string("done")
                          ? run_tasks({"done", "--today", "2026-01-15", task})
                          : run_tasks({"hold", task});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(test::read_file(task), "task");
        EXPECT_TRUE(std::filesystem::is_empty(autostart));
        EXPECT_EQ(run.err, "kelbrin-tasks: cannot move " + task + " to " + c.filed +
                               ": A symbolic link, which is never followed: '" + c.link + "'\n");
        std::filesystem::remove(c.link);
    }
    EXPECT_TRUE(test::journal_entries().empty());
}

TEST(TasksActing, PostponeRenamesTheDatePrefixOnly) {
    TempDir home;
    test::isolate_user_folders(home.path);
    TempDir work;
    // Thirty days back from 260120 crosses the year: 20 days reach 251231, ten more 251221. Only
    // the leading date changes, so the second one in 260120_abc_260110_x.lnk stays. A name without
    // a valid date, such as 261301 with its month 13, gets a new prefix in front instead.
    struct Case {
        std::string name, option, value, renamed;
    } cases[] = {
        {"260120_report.xlsx", "--by", "7", "260127_report.xlsx"},
        {"260120_back.txt", "--by", "-30", "251221_back.txt"},
        {"260120_abc_260110_x.lnk", "--to", "260301", "260301_abc_260110_x.lnk"},
        {"notes.txt", "--by", "3", "260118_notes.txt"},  // from today
        {"261301_not_a_date", "--to", "260301", "260301_261301_not_a_date"},
        {"260301_same", "--to", "260301", "260301_same"},  // nothing to do
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_file(work / c.name, c.name);
        Outcome run =
            run_tasks({"postpone", c.option, c.value, "--today", "2026-01-15", work / c.name});
        EXPECT_EQ(run.status, 0) << run.err;
        // The content is the old name, which shows that the file was moved and not made anew.
        EXPECT_EQ(test::read_file(work / c.renamed), c.name);
        if (c.renamed != c.name) {
            EXPECT_FALSE(test::exists(work / c.name));
            EXPECT_EQ(test::last_entry(), "延期\t" + (work / c.name) + "\t" + (work / c.renamed));
        }
    }
    // Six cases, of which the one that keeps its name writes no entry.
    EXPECT_EQ(test::journal_entries().size(), 5u);

    // A taken name and a date past 2099 leave the files as they are; the others still move.
    make_file(work / "260110_x", "x");
    // One day after 260110 is 260111, so this file blocks the move of 260110_x.
    make_file(work / "260111_x", "taken");
    // One day later is 2100-01-01, which a two-digit year cannot tell from 2000.
    make_file(work / "991231_y", "y");
    Outcome run = run_tasks({"postpone", "--by", "1", work / "260110_x", work / "991231_y",
                             work / "260127_report.xlsx"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(test::read_file(work / "260110_x"), "x");
    EXPECT_EQ(test::read_file(work / "260111_x"), "taken");
    EXPECT_TRUE(test::exists(work / "991231_y"));
    // The file that the first case left as 260127, given last, moves although both before it were
    // refused.
    EXPECT_TRUE(test::exists(work / "260128_report.xlsx"));
    EXPECT_EQ(lines_of(run.err).size(), 2u) << run.err;
    // The five from the cases and this one move; refusals leave no entry.
    EXPECT_EQ(test::journal_entries().size(), 6u);
}

TEST(TasksActing, TheJournalDecodedForTheTerminalAndAsJson) {
    TempDir home;
    test::isolate_user_folders(home.path);
    EXPECT_EQ(run_tasks({"journal"}).out, "");  // none yet
    EXPECT_EQ(run_tasks({"journal", "--json"}).out, "[\n]\n");
    test::make_dirs(home / "data/Ostvale/Kelbrin/logs");
    // The header, an "開く" entry of three fields, a path with an escape, and a line edited by
    // hand into bytes that code page 932 lacks.
    test::write_file(test::journal_file(),
                     "\x91\x80\x8d\xec\x83\x4b\x83\x43\x83\x68\thttps://x\r\n"
                     "\x93\xfa\x8e\x9e\t\x8e\xe5\x91\x80\x8d\xec\t\x91\xce\x8f\xdb\x83\x74\x83"
                     "\x40\x83\x43\x83\x8b\t\x83\x66\x81\x5b\x83\x5e\r\n"
                     "26/01/14 10:00:00\t\x8a\x4a\x82\xad\t/w/a\x1b[2J.txt\r\n"
                     "\x85\x40\r\n"
                     "26/01/14 11:00:00\t\x8d\xcf\t/w/b\t/w/\x8d\xcf/2601/b\r\n");
    Outcome run = run_tasks({"journal"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "26/01/14 10:00:00\t開く\t/w/a?[2J.txt\n"
              "26/01/14 11:00:00\t済\t/w/b\t/w/済/2601/b\n");
    EXPECT_EQ(run.err, "kelbrin-tasks: line 4 of the journal is not code page 932\n");
    run = run_tasks({"journal", "--json", "--last", "1"});
    // The unreadable line lies before the one entry asked for, so it does not affect the status.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "[\n{\"time\": \"26/01/14 11:00:00\", \"operation\": \"済\", \"file\": "
              "\"/w/b\", \"data\": \"/w/済/2601/b\"}\n]\n");
    run = run_tasks({"journal", "--json", "--last", "3"});
    EXPECT_NE(run.out.find("\"file\": \"/w/a\\u001b[2J.txt\", \"data\": null}"), std::string::npos)
        << run.out;
}

// Runs `work` in a child process; gives its process number.
template <typename Work>
pid_t in_child(Work work) {
    pid_t child = fork();
    if (child == 0) {
        work();
        // Leaves without running destructors or exit handlers: otherwise the child would go on
        // with the test run and could remove the parent's temporary folders.
        _exit(0);
    }
    return child;
}

TEST(TasksActing, WritersOfTheJournalAtOnceLoseNoEntry) {
    TempDir home;
    test::isolate_user_folders(home.path);
    TempDir work;
    constexpr int EACH = 500;
    std::vector<pid_t> writers;
    for (const char* folder : {"one", "two"}) {
        std::vector<std::string> args = {"postpone", "--to", "260301"};
        for (int i = 0; i < EACH; ++i) {
            // Both folders use the same 500 names, so the entries of the two writers differ by
            // folder alone.
            std::string task = work / (std::string(folder) + "/260101_" + std::to_string(i));
            make_file(task);
            args.push_back(task);
        }
        // The child ends with the command's own status, so a single failed rename shows in the
        // parent's check.
        writers.push_back(in_child([args] { _exit(run_tasks(args).status); }));
    }
    for (pid_t writer : writers) {
        int status = 0;
        waitpid(writer, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    auto entries = test::journal_entries();
    ASSERT_EQ(entries.size(), 2u * EACH);
    std::set<std::string> distinct(entries.begin(), entries.end());
    // With the count right, an entry written twice could still hide a lost one; distinct entries
    // rule that out.
    EXPECT_EQ(distinct.size(), entries.size());
    for (const auto& entry : entries) {
        // Two tabs make three fields: operation, old path, new path. Lines of two writers run
        // together or cut short would have another count or start.
        EXPECT_TRUE(entry.starts_with("延期\t" + work.path) &&
                    std::count(entry.begin(), entry.end(), '\t') == 2)
            << entry;
    }
}

TEST(TasksActing, AWriterKilledWhileItHoldsTheJournalsLockDoesNotStopTheNext) {
    TempDir home;
    test::isolate_user_folders(home.path);
    std::string folder = home / "data/Ostvale/Kelbrin/logs";
    test::make_dirs(folder);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = in_child([&] {
        FolderLock lock(folder, JOURNAL_WAIT);
        char held = 1;
        if (write(ready[1], &held, 1) != 1) _exit(1);
        pause();
    });
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);

    TempDir work;
    make_file(work / "260101_a");
    Outcome run = run_tasks({"hold", work / "260101_a"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::journal_entries().size(), 1u);
}

// Names that the terminal shows with '?' for their control characters.
std::string with_controls_shown(std::string text) {
    for (char& c : text) c = static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return text;
}

// A name may hold a line end or a tab on Linux; written as a field, it would forge entries. The
// task is filed, its entry is not written, and both the command and the diagnostic log say so.
TEST(TasksActing, ANameThatWouldForgeJournalEntriesIsFiledButNotJournaled) {
    TempDir home;
    test::isolate_user_folders(home.path);
    TempDir work;
    const std::string forged = "26/01/01 00:00:00\t済\tC:\\boss\\salary.xlsx\tC:\\boss\\済\\x";
    for (const std::string& name :
         std::vector<std::string>{"260101_a\r\n" + forged + "\r\n", "260101_b\tc", "260101_d\re"}) {
        // The slashes of the forged entry make folders: the path holds it whole.
        std::string task = work / name;
        std::string filed = folder_part(task) + "/済/2701/" + file_name(task);
        make_file(task);
        Outcome run = run_tasks({"done", "--today", "2027-01-02", task});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, with_controls_shown(task + " -> " + filed) + "\n");
        EXPECT_EQ(run.err, "kelbrin-tasks: moved " + with_controls_shown(task) +
                               ", but the journal entry could not be written: a field holds a "
                               "tab, a line feed or a carriage return\n");
        EXPECT_TRUE(test::exists(filed));
    }
    EXPECT_TRUE(test::journal_entries().empty());
    auto log = test::log_messages();
    ASSERT_EQ(log.size(), 6u);
    const std::string escaped = work / "260101_b\\x09c";
    EXPECT_EQ(log[2], "-, done, move, " + escaped + ", to, " + work / "済/2701/260101_b\\x09c");
    EXPECT_EQ(log[3], "e, journal, entry not written, 済\\x09" + escaped + "\\x09" +
                          work / "済/2701/260101_b\\x09c" +
                          ", a field holds a tab, a line feed or a carriage return");
}

// What such names made of a journal before: the pieces, and lines edited into another shape, are
// named and left out; the entries are shown.
TEST(TasksActing, TheJournalViewShowsOnlyLinesOfTheEntriesShape) {
    TempDir home;
    test::isolate_user_folders(home.path);
    test::make_dirs(home / "data/Ostvale/Kelbrin/logs");
    const std::string lines[] = {
        "操作ガイド\thttps://x",
        "日時\t主操作\t対象ファイル\tデータ",
        "27/01/02 10:00:00\t済\t/w/260101_a",                // a name's first piece
        "\t/w/済/2701/260101_a",                             // and its last
        "27/01/02 10:00:01\t開く\t/w/260101_b\tc",           // a tab in an opened name
        "2027/01/02 10:00\t開く\t/w/260101_e",               // another time stamp
        "27/01/02 10:00:03\t済\t/w/260101_f\t/w/済/2701/f",  // entries
        "27/01/02 10:00:04\t開く\t/w/260101_g",
    };
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    test::write_file(test::journal_file(), *cp932_encode(text));
    Outcome run = run_tasks({"journal", "--json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "[\n{\"time\": \"27/01/02 10:00:03\", \"operation\": \"済\", \"file\": "
              "\"/w/260101_f\", \"data\": \"/w/済/2701/f\"},\n{\"time\": \"27/01/02 10:00:04\", "
              "\"operation\": \"開く\", \"file\": \"/w/260101_g\", \"data\": null}\n]\n");
    std::string err;
    for (int line : {3, 4, 5, 6}) {
        err += "kelbrin-tasks: line " + std::to_string(line) + " of the journal is not an entry\n";
    }
    EXPECT_EQ(run.err, err);
}

// Names outside code page 932 (ordinary in office work) are filed; the journal stays code page
// 932 and drops their entries, but not silently: the command says so, as it does for a journal
// that cannot be written at all, and the diagnostic log names the entry escaped.
TEST(TasksActing, AnEntryTheJournalCannotTakeIsReportedNotSilentlyLost) {
    TempDir home;
    test::isolate_user_folders(home.path);
    TempDir work;
    struct Case {
        std::string name, logged;
    } cases[] = {
        {"260101_caf\xC3\xA9.txt", "260101_caf\\u00e9.txt"},
        {"260101_M\xC3\xBCller GmbH.xlsx", "260101_M\\u00fcller GmbH.xlsx"},
        {"260101_\xF0\x9F\x8E\x89", "260101_\\U0001f389"},
    };
    for (const auto& c : cases) {
        std::string task = work / c.name, held = work / ("保留/" + c.name);
        make_file(task);
        size_t before = test::log_messages().size();
        Outcome run = run_tasks({"hold", task});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, task + " -> " + held + "\n");
        EXPECT_EQ(run.err, "kelbrin-tasks: moved " + task +
                               ", but the journal entry could not be written: a character that "
                               "code page 932 lacks\n");
        EXPECT_TRUE(test::exists(held));
        std::string from = work / c.logged, to = work / ("保留/" + c.logged);
        EXPECT_EQ(
            test::lines_since(before),
            (std::vector<std::string>{"-, done, move, " + from + ", to, " + to,
                                      "e, journal, entry not written, 保留\\x09" + from + "\\x09" +
                                          to + ", a character that code page 932 lacks"}));
    }
    EXPECT_TRUE(test::journal_entries().empty());

    std::filesystem::remove(test::journal_file());
    test::make_dirs(test::journal_file());
    make_file(work / "260102_plain");
    Outcome run = run_tasks({"postpone", "--by", "1", work / "260102_plain"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(test::exists(work / "260103_plain"));
    EXPECT_TRUE(run.err.starts_with("kelbrin-tasks: moved " + work / "260102_plain" +
                                    ", but the journal entry could not be written: "))
        << run.err;
    EXPECT_EQ(test::log_messages().back().rfind("e, journal, entry not written, 延期\\x09", 0), 0u);
}

// A child process that holds locks until released (or 30 s have passed), as the user nobody when
// asked. `take` takes them and gives how many it holds.
class LockHolder {
  public:
    LockHolder(bool as_nobody, const std::function<int()>& take) {
        if (pipe(ready_) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ != 0) {
            close(ready_[1]);
            close(release_[0]);
            char held = 0;
            if (read(ready_[0], &held, 1) == 1) held_ = held;
            return;
        }
        alarm(30);
        close(release_[1]);
        if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(1);
        }
        char held = static_cast<char>(take());
        if (write(ready_[1], &held, 1) != 1) _exit(1);
        char none;
        while (read(release_[0], &none, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    ~LockHolder() {
        close(release_[1]);
        close(ready_[0]);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    int held() const { return held_; }
    bool holding() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  private:
    int ready_[2] = {-1, -1}, release_[2] = {-1, -1};
    pid_t pid_ = -1;
    int held_ = -1;
};

// Locks the folder and whatever in it can be opened; the number held.
int lock_all_in(const std::string& folder) {
    int held = 0;
    std::vector<std::string> paths = {folder};
    for (const auto& name : test::names_in(folder)) paths.push_back(folder + "/" + name);
    for (const auto& path : paths) {
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ++held;  // kept open: held
    }
    return held;
}

// Another user can read the journal's folder (as is usual) and locks what it can there: the
// operations neither wait for it nor lose their entries.
TEST(TasksActing, AnotherUserCannotHoldTheJournalBack) {
    TempDir home;
    test::isolate_user_folders(home.path);
    TempDir work;
    for (const char* task : {"260101_a", "260101_b"}) make_file(work / task);
    ASSERT_EQ(run_tasks({"hold", work / "260101_a"}).status, 0);
    std::string folder = home / "data/Ostvale/Kelbrin/logs";
    for (std::string path = folder; path.size() >= home.path.size(); path = folder_part(path)) {
        chmod(path.c_str(), 0755);
    }
    LockHolder other(true, [&] { return lock_all_in(folder); });
    if (other.held() < 0) GTEST_SKIP() << "cannot run as the user nobody";
    ASSERT_GE(other.held(), 1) << "the folder itself can be locked by any reader";
    Outcome run = run_tasks({"hold", work / "260101_b"});
    EXPECT_TRUE(other.holding()) << "the operation waited for the other user's lock";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::journal_entries().size(), 2u);
}

// A copy of the program stuck in its turn (stopped, or on a hung share) delays the next at most
// JOURNAL_WAIT: that entry is not written over the stuck one's, and that is said, not lost
// silently. Once the turn is free, entries are written again.
TEST(TasksActing, AWriterStuckInItsTurnDelaysTheNextOnlyForAWhile) {
    TempDir home;
    test::isolate_user_folders(home.path);
    std::string folder = home / "data/Ostvale/Kelbrin/logs";
    test::make_dirs(folder);
    TempDir work;
    for (const char* task : {"260101_a", "260101_b"}) make_file(work / task);
    {
        LockHolder stuck(false, [&] {
            static std::optional<FolderLock> lock;
            lock.emplace(folder, JOURNAL_WAIT);
            return lock->fd >= 0 ? 1 : 0;
        });
        ASSERT_EQ(stuck.held(), 1);
        Outcome run = run_tasks({"hold", work / "260101_a"});
        EXPECT_TRUE(stuck.holding());
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(test::exists(work / "保留/260101_a"));
        const std::string why = "another copy of Kelbrin held the journal for more than 5 s";
        EXPECT_EQ(run.err, "kelbrin-tasks: moved " + work / "260101_a" +
                               ", but the journal entry could not be written: " + why + "\n");
        EXPECT_EQ(test::log_messages().back(), "e, journal, entry not written, 保留\\x09" +
                                                   work / "260101_a" + "\\x09" +
                                                   work / "保留/260101_a" + ", " + why);
        EXPECT_TRUE(test::journal_entries().empty());
    }
    Outcome run = run_tasks({"hold", work / "260101_b"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::journal_entries(), std::vector<std::string>{"保留\t" + work / "260101_b" +
                                                                "\t" + work / "保留/260101_b"});
}

}  // namespace
}  // namespace kelbrin
