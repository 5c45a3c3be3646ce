// kelbrin-tasks on a real SMB share (an smbd of the test's own, mounted through smbnetfs) that
// stalls (the server stopped) or drops (the server or the client gone): the command ends at once
// on a signal, notify does not wait on the silent folder, and every message names the cause.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "cli/tasks_runner.h"
#include "platform/paths.h"
#include "support/smb_share.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

using test::make_file;
using test::run_tasks;
using test::TempDir;

// Starts kelbrin-tasks with the arguments, its output and errors to /dev/null.
pid_t start_tasks(const std::vector<std::string>& args) {
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv{const_cast<char*>(KELBRIN_TASKS)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KELBRIN_TASKS, argv.data());
        _exit(127);
    }
    return child;
}

// The process's wait status once it has ended; nullopt when it still runs after 10 s (a bound
// against hanging: smbnetfs answers a stalled request only after a minute and more).
std::optional<int> ended_within_bound(pid_t child) {
    for (int tries = 0; tries < 1000; ++tries) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// The server stopped with the walk under way: SIGINT and SIGTERM end the command at once, with
// the shell's statuses, though its threads wait on requests the share holds.
TEST(TasksOnAStalledShare, SigintAndSigtermEndItAtOnce) {
    TempDir source;
    make_file(source / "a/260101_task");
    test::SmbShare share(source.path);
    if (share.path.empty()) GTEST_SKIP() << share.error;
    share.stop_server();
    for (auto [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        pid_t tasks = start_tasks({"list", "--all", "--folder", share.path});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(tasks, signal);
        auto ended = ended_within_bound(tasks);
        if (!ended) {
            kill(tasks, SIGKILL);
            share.resume_server();
            waitpid(tasks, nullptr, 0);
        }
        ASSERT_TRUE(ended) << "still running 10 s after signal " << signal;
        EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == status) << *ended;
    }
    share.resume_server();
}

// On a terminal, list says which folder it waits for once the wait is long (two seconds).
TEST(TasksOnAStalledShare, ListSaysWhichFolderItWaitsForOnATerminal) {
    TempDir source;
    make_file(source / "260101_task");
    test::SmbShare share(source.path);
    if (share.path.empty()) GTEST_SKIP() << share.error;
    share.stop_server();
    int terminal = -1;
    pid_t tasks = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (tasks == 0) {
        execl(KELBRIN_TASKS, KELBRIN_TASKS, "list", "--all", "--folder", share.path.c_str(),
              nullptr);
        _exit(127);
    }
    const std::string said = "kelbrin-tasks: waiting for " + share.path;
    std::string seen;
    for (int tries = 0; tries < 100 && seen.find(said) == std::string::npos; ++tries) {
        pollfd wait{terminal, POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<size_t>(n));
    }
    kill(tasks, SIGTERM);
    EXPECT_TRUE(ended_within_bound(tasks));
    close(terminal);
    share.resume_server();
    EXPECT_NE(seen.find(said), std::string::npos) << seen;
}

// One registered folder on the stalled share: notify gives up on it after its bound, names it,
// and the other folder's tasks are gathered all the same.
TEST(TasksOnAStalledShare, NotifyGivesUpOnTheSilentFolderAndNamesIt) {
    TempDir home, source, local;
    test::isolate_user_folders(home.path);
    make_file(source / "260101_remote");
    make_file(local / "260101_local");
    test::SmbShare share(source.path);
    if (share.path.empty()) GTEST_SKIP() << share.error;
    share.stop_server();
    auto start = std::chrono::steady_clock::now();
    test::Outcome run = run_tasks(
        {"notify", "--folder", local.path, "--folder", share.path, "--today", "2026-01-15"});
    auto took = std::chrono::steady_clock::now() - start;
    share.resume_server();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("kelbrin-tasks: no answer from " + share.path + " within 20 s"),
              std::string::npos)
        << run.err;
    EXPECT_LT(took, std::chrono::seconds(60)) << "waited on the share, not on the bound";
    // Nobody reads standard error at a terminal here: the wait is not announced.
    EXPECT_EQ(run.err.find("waiting for"), std::string::npos) << run.err;
}

// A share whose server dies, whose client dies, or whose client ends cleanly: each says so in
// the system's words, and the empty mount point that the ended client leaves (the folder that
// was registered, where a share's client mounts the share itself there) is not "nothing due" in
// silence.
TEST(TasksOnAShareThatDrops, EachSaysWhatTheSystemSays) {
    TempDir source;
    make_file(source / "260101_task");
    struct {
        const char* how;
        void (test::SmbShare::*drop)();
        int status;
        std::string err;      // after the folder's path
        bool at_mount_point;  // the mount point registered, not the share's folder below it
    } cases[] = {
        {"client killed", &test::SmbShare::kill_client, 1,
         ": Transport endpoint is not connected\n", false},
        {"server killed", &test::SmbShare::kill_server, 1, ": Input/output error\n", false},
        {"client ended", &test::SmbShare::end_client, 0,
         " is empty: is the share it lies on mounted?\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        test::SmbShare share(source.path);
        if (share.path.empty()) GTEST_SKIP() << share.error;
        // smbnetfs shows the share at MOUNT/HOST:PORT/share.
        const std::string folder =
            c.at_mount_point ? folder_part(folder_part(share.path)) : share.path;
        (share.*c.drop)();
        test::Outcome run = run_tasks({"list", "--all", "--folder", folder});
        EXPECT_EQ(run.status, c.status);
        std::string lead =
            c.status == 0 ? "kelbrin-tasks: warning: " : "kelbrin-tasks: cannot read ";
        EXPECT_EQ(run.err, lead + folder + c.err);
        EXPECT_EQ(run.out, "");
    }
}

// done, hold and postpone on the share, which has neither RENAME_NOREPLACE nor hard links: each
// moves its task where the window's operation does, and a file already at that name stays as it
// is, the task beside it.
TEST(TasksOnAnSmbShare, DoneHoldAndPostponeMoveTheTaskAndReplaceNothing) {
    TempDir home;
    test::isolate_user_folders(home.path);
    struct {
        std::vector<std::string> command;
        std::string task, moved;
    } cases[] = {
        {{"done", "--today", "2026-01-15"}, "260101_a.txt", "済/2601/260101_a.txt"},
        {{"hold"}, "260102_b.txt", "保留/260102_b.txt"},
        {{"postpone", "--by", "7"}, "260103_c.txt", "260110_c.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task);
        for (bool taken : {true, false}) {
            // A share of its own each time: a client that has just deleted a file may still
            // hold it open at the server for a moment.
            TempDir source;
            test::SmbShare share(source.path);
            if (share.path.empty()) GTEST_SKIP() << share.error;
            make_file(source / c.task, "task");
            if (taken) make_file(source / c.moved, "theirs");
            auto args = c.command;
            args.push_back(share.path + "/" + c.task);
            test::Outcome run = run_tasks(args);
            EXPECT_EQ(run.status, taken ? 1 : 0) << run.err;
            EXPECT_EQ(test::read_file(source / c.moved), taken ? "theirs" : "task");
            EXPECT_EQ(test::exists(source / c.task), taken);
        }
    }
}

}  // namespace
}  // namespace kelbrin
