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

}  // namespace
}  // namespace kelbrin
