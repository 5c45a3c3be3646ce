// kelbrin-tasks.exe on a real SMB share mapped to a drive letter (an smbd of the test's own on
// the Linux side, mounted through smbnetfs): a share whose client has died is named with the
// system's reason, not as "not a folder".
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/win/win_text.h"
#include "support/smb_share.h"
#include "support/test_support.h"
#include "tasks_runner_win.h"

namespace kelbrin {
namespace {

using test::make_file;
using test::read_file;
using test::run_tasks;
using test::TempDir;

TEST(TasksOnSmb, AShareWhoseClientDiedIsNamedWithTheSystemsReason) {
    TempDir source;
    make_file(source / "260101_task");
    test::SmbShare share(source.path);
    if (share.path.empty()) GTEST_SKIP() << share.error;
    share.kill_client();
    test::TasksOutcome run = run_tasks({"list", "--all", "--folder", share.path});
    // Wine gives the system's reason only while it still sees the dead mount; once it takes the
    // drive's root for missing, there is no reason to name (seen once, under load).
    DWORD attributes = GetFileAttributesW(win::wide(share.path).c_str());
    DWORD error = GetLastError();
    if (attributes == INVALID_FILE_ATTRIBUTES &&
        (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND)) {
        GTEST_SKIP() << "Wine reports the dead share's drive as missing (error " << error
                     << "): " << run.err;
    }
    EXPECT_EQ(run.status, 1u);
    EXPECT_TRUE(run.err.starts_with("kelbrin-tasks: cannot read " + share.path + ": ")) << run.err;
    EXPECT_EQ(run.out, "");
}

// Wine renames through a handle it holds open on the source (wineserver opens the file, then calls
// rename(2) with that descriptor still open), and smbnetfs refuses to rename a file that is open
// with EBUSY, which Wine gives as ERROR_LOCK_VIOLATION: on such a drive no program can rename a
// file, whatever it holds open itself. Empty when a plain rename works.
std::string rename_refused(const std::string& root) {
    const std::string from = root + "rename-probe", to = root + "rename-probe-renamed";
    make_file(from, "probe");
    std::wstring wide_from(from.begin(), from.end()), wide_to(to.begin(), to.end());
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), 0)) {
        DeleteFileW(wide_to.c_str());
        return "";
    }
    DWORD error = GetLastError();
    DeleteFileW(wide_from.c_str());
    if (error != ERROR_LOCK_VIOLATION) return "";
    return "Wine cannot rename any file on smbnetfs: wineserver holds the source open at "
           "rename(2), which smbnetfs refuses (EBUSY, given as ERROR_LOCK_VIOLATION)";
}

// done, hold and postpone on the drive: each moves its task where the window's operation does, and
// a file already at that name stays as it is, the task beside it.
TEST(TasksOnSmb, DoneHoldAndPostponeMoveTheTaskAndReplaceNothing) {
    struct {
        std::vector<std::string> command;
        std::string task, moved;
    } cases[] = {
        {{"done", "--today", "2026-01-15"}, "260101_a.txt", "済\\2601\\260101_a.txt"},
        {{"hold"}, "260102_b.txt", "保留\\260102_b.txt"},
        {{"postpone", "--by", "7"}, "260103_c.txt", "260110_c.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task);
        for (bool taken : {true, false}) {
            SCOPED_TRACE(taken ? "taken" : "free");
            TempDir source;
            test::SmbShare share(source.path);
            if (share.path.empty()) GTEST_SKIP() << share.error;
            if (std::string why = rename_refused(share.path); !why.empty()) GTEST_SKIP() << why;
            make_file(source / c.task, "task");
            if (taken) make_file(source / c.moved, "theirs");
            auto args = c.command;
            args.push_back(share.path + c.task);
            test::TasksOutcome run = run_tasks(args);
            EXPECT_EQ(run.status, taken ? 1u : 0u) << run.err;
            EXPECT_EQ(read_file(source / c.moved), taken ? "theirs" : "task");
            EXPECT_EQ(test::exists(source / c.task), taken);
        }
    }
}

}  // namespace
}  // namespace kelbrin
