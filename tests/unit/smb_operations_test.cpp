// The acts that every operation is made of (done, hold and postpone rename; copy and move copy
// or move; circulation and shortcut creation write a new file or copy a shortcut) on a real SMB
// share, which has no hard links, no RENAME_NOREPLACE and no unnamed files: none replaces a
// file, none leaves a partial file under a name, and a copy fails when another SMB client
// rewrites its source meanwhile, or when the server dies under it, with nothing lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "support/slowfs_mount.h"
#include "support/smb_share.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

namespace fs = std::filesystem;
using test::has_file_open_in;
using test::names_in;
using test::read_file;
using test::write_file;

using Act = void (*)(const std::string& from, const std::string& to);

struct NamedAct {
    const char* name;
    Act act;
};

const NamedAct ACTS[] = {
    {"rename", [](const std::string& from, const std::string& to) { rename_no_replace(from, to); }},
    {"copy", [](const std::string& from, const std::string& to) { copy_file_exclusive(from, to); }},
    {"move", move_file_no_replace},
    {"new file", [](const std::string&, const std::string& to) { write_new_file(to, "new"); }},
};

// Removes a file on the share: one just closed stays busy there for a moment (the client closes
// it at the server after close() returns).
void remove_when_let_go(const std::string& path) {
    std::error_code ec;
    for (int tries = 0; tries < 100; ++tries) {
        if (fs::remove(path, ec) || !ec) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw fs::filesystem_error("cannot remove", path, ec);
}

TEST(ActsOnSmb, NoneReplacesAFileAndNoneLeavesAPartialFile) {
    test::TempDir source;
    test::SmbShare share(source.path);
    if (share.path.empty()) GTEST_SKIP() << share.error;
    const std::string task = share.path + "/260101_task.txt", taken = share.path + "/taken.txt";
    for (const NamedAct& act : ACTS) {
        SCOPED_TRACE(act.name);
        write_file(task, "task");
        write_file(taken, "theirs");
        EXPECT_THROW(act.act(task, taken), FileError);
        EXPECT_EQ(read_file(taken), "theirs");
        EXPECT_EQ(read_file(task), "task");
        EXPECT_EQ(names_in(share.path), (std::vector<std::string>{"260101_task.txt", "taken.txt"}));

        const std::string free = share.path + "/260102_free.txt";
        act.act(task, free);
        EXPECT_EQ(read_file(free), std::string(act.act == ACTS[3].act ? "new" : "task"));
        EXPECT_EQ(fs::exists(task), act.act == ACTS[1].act || act.act == ACTS[3].act);
        for (const auto& path : {free, task, taken}) remove_when_let_go(path);
        EXPECT_EQ(names_in(share.path), std::vector<std::string>{});
        // As the server sees it: no temporary file left beside.
        EXPECT_EQ(names_in(source.path), std::vector<std::string>{});
    }
}

// A move onto the share from a local folder, and off it into one: the file arrives whole and
// leaves its old place.
TEST(ActsOnSmb, AMoveAcrossToOrFromTheShareMovesTheFile) {
    test::TempDir source, local;
    test::SmbShare share(source.path);
    if (share.path.empty()) GTEST_SKIP() << share.error;
    const std::string content(1 << 20, 'x');
    write_file(local / "260101_task.txt", content);
    move_file_no_replace(local / "260101_task.txt", share.path + "/260101_task.txt");
    EXPECT_EQ(names_in(local.path), std::vector<std::string>{});
    EXPECT_EQ(read_file(source / "260101_task.txt"), content);
    move_file_no_replace(share.path + "/260101_task.txt", local / "260101_back.txt");
    EXPECT_EQ(read_file(local / "260101_back.txt"), content);
    EXPECT_EQ(names_in(source.path), std::vector<std::string>{});
}

// Runs `meanwhile` in another process once this one has a file open in `folder`, while `act`
// copies; gives the copy's error ("" when it succeeded).
std::string act_while(const std::function<void()>& act, const std::string& folder,
                      const std::function<void()>& meanwhile) {
    pid_t copier = getpid();
    pid_t other = fork();
    if (other == 0) {
        for (int tries = 0; !has_file_open_in(copier, folder); ++tries) {
            if (tries == 30'000) _exit(1);
            usleep(1000);
        }
        meanwhile();
        _exit(0);
    }
    std::string error;
    try {
        act();
    } catch (const FileError& e) {
        error = e.what();
    }
    int status = 0;
    waitpid(other, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed";
    return error;
}

// The task on the share, read through slowfs (a tenth of a second a read) so that the copy to
// a local folder lasts while another SMB client, or the server's death, meets it.
class CopyFromSmb : public ::testing::Test {
  protected:
    void SetUp() override {
        share = std::make_unique<test::SmbShare>(server_side.path);
        if (share->path.empty()) GTEST_SKIP() << share->error;
        slow = std::make_unique<test::SlowFsMount>(
            share->path, std::vector<std::string>{"--read-delay-us", "100000"});
        if (slow->path.empty()) GTEST_SKIP() << slow->error;
        write_file(server_side / "260101_task.txt", old_version);
        task = slow->path + "/260101_task.txt";
        chosen = destination / "chosen.txt";
    }
    void TearDown() override {
        slow.reset();
        share.reset();
    }
    const std::string old_version = std::string(4 << 20, 'o');
    test::TempDir server_side, destination;
    std::unique_ptr<test::SmbShare> share;
    std::unique_ptr<test::SlowFsMount> slow;
    std::string task, chosen;
};

TEST_F(CopyFromSmb, ASourceRewrittenByAnotherSmbClientFailsTheCopy) {
    const std::string new_version(300 * 1024, 'n');
    for (Act act : {ACTS[1].act, ACTS[2].act}) {
        write_file(server_side / "260101_task.txt", old_version);
        std::string error = act_while([&] { act(task, chosen); }, destination.path,
                                      [&] { share->put("260101_task.txt", new_version); });
        EXPECT_EQ(error, "Changed while it was copied: '" + task + "' -> '" + chosen + "'");
        EXPECT_EQ(names_in(destination.path), std::vector<std::string>{});
        EXPECT_EQ(read_file(server_side / "260101_task.txt"), new_version);
    }
}

// The server killed mid-copy (or mid-move across): the copy fails with the system's error,
// nothing is at the chosen name, and the task is whole on the server.
TEST_F(CopyFromSmb, AServerKilledMidCopyLosesNothing) {
    std::string error = act_while([&] { move_file_no_replace(task, chosen); }, destination.path,
                                  [&] { share->kill_server(); });
    EXPECT_NE(error, "");
    EXPECT_EQ(names_in(destination.path), std::vector<std::string>{});
    EXPECT_EQ(read_file(server_side / "260101_task.txt"), old_version);
}

// The server stopped mid-copy and let go on a second later: the copy completes, whole.
TEST_F(CopyFromSmb, AServerStalledMidCopyCompletesIt) {
    std::string error = act_while([&] { copy_file_exclusive(task, chosen); }, destination.path,
                                  [&] {
                                      share->stop_server();
                                      std::this_thread::sleep_for(std::chrono::seconds(1));
                                      share->resume_server();
                                  });
    EXPECT_EQ(error, "");
    EXPECT_EQ(read_file(chosen), old_version);
}

}  // namespace
}  // namespace kelbrin
