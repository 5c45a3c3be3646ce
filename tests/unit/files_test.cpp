// The program's own files (settings value, journal) with special files and links in their place,
// and copies and moves that other programs or a kill interrupt.
#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "journal/journal.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "support/slowfs_mount.h"
#include "support/test_support.h"
#include "tasks/scan.h"

namespace kelbrin {
namespace {

namespace fs = std::filesystem;
using test::exists;
using test::has_file_open_in;
using test::read_file;
using test::write_file;

mode_t type_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & S_IFMT;
}

struct SpecialFile {
    const char* kind;
    std::function<bool(const std::string&)> make;
};

const SpecialFile special_files[] = {
    {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
    {"a link to /dev/zero",
     [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }},
};

class OwnFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        test::isolate_user_folders(root.path);
        value = store_value_path();
        journal = *journal_path();
        test::make_dirs(folder_of(value));
        test::make_dirs(folder_of(journal));
    }
    static std::string folder_of(const std::string& path) { return fs::path(path).parent_path(); }
    test::TempDir root;
    std::string value, journal;
};

// Reading would block (FIFO) or never end (/dev/zero); replacing would turn it into a plain file.
TEST_F(OwnFiles, ASpecialFileInPlaceOfSettingsOrJournalIsNeitherReadNorReplaced) {
    for (const auto& special : special_files) {
        SCOPED_TRACE(special.kind);
        fs::remove(value);
        fs::remove(journal);
        ASSERT_TRUE(special.make(value));
        ASSERT_TRUE(special.make(journal));
        mode_t type = type_of(value);

        StoreRead read = read_store_value();
        EXPECT_EQ(read.status, StoreStatus::failed);
        EXPECT_EQ(read.text, "Not a regular file: '" + value + "'");
        EXPECT_THROW(write_store_value("a,b"), FileError);
        mlog("開く\t/home/u/260101.txt");

        EXPECT_EQ(type_of(value), type);
        EXPECT_EQ(type_of(journal), type);
        EXPECT_EQ(test::names_in(folder_of(value)), std::vector<std::string>{"value"});
        EXPECT_EQ(test::names_in(folder_of(journal)),
                  (std::vector<std::string>{".lock", "Kelbrin.log"}));
    }
}

// A dotfiles repository links the files in: the link stays, its target gets the new content, and
// the temporary file is made in the target's own folder.
TEST_F(OwnFiles, ALinkedSettingsValueOrJournalKeepsItsLink) {
    std::string dotfiles = root / "dotfiles";
    test::make_dirs(dotfiles);
    write_file(dotfiles + "/value", "old");
    // A relative link to a value that is there, an absolute one to a journal not yet written.
    ASSERT_EQ(::symlink("../../../dotfiles/value", value.c_str()), 0);
    ASSERT_EQ(::symlink((dotfiles + "/journal").c_str(), journal.c_str()), 0);

    write_store_value("new");
    mlog("開く\t/home/u/260101.txt");

    EXPECT_EQ(type_of(value), S_IFLNK);
    EXPECT_EQ(type_of(journal), S_IFLNK);
    EXPECT_EQ(read_file(dotfiles + "/value"), "new");
    EXPECT_EQ(test::journal_entries(), std::vector<std::string>{"開く\t/home/u/260101.txt"});
    EXPECT_EQ(test::names_in(dotfiles), (std::vector<std::string>{"journal", "value"}));
}

// The number of a process that has ended.
pid_t ended_process() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

TEST_F(OwnFiles, TemporaryFilesOfKilledWritersGoWithTheNextWrite) {
    std::string dead = std::to_string(ended_process()), alive = std::to_string(getppid());
    std::string folder = folder_of(value);
    std::vector<std::string> left = {".kelbrin-partial." + dead + ".3",
                                     ".kelbrin-partial." + dead + ".aB3xYz"};
    std::vector<std::string> kept = {".kelbrin-partial." + alive + ".0",
                                     ".kelbrin-partial." + dead + ".bak", ".value.bak", "value"};
    for (const auto& name : left) write_file(folder + "/" + name, "half");
    for (const auto& name : kept) write_file(folder + "/" + name, "keep");

    write_store_value("new");

    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(test::names_in(folder), kept);
}

// A task in tasks/, a folder that slowfs passes through with slow reads (a tenth of a second
// each), so that a copy from it lasts long enough for another process to act; the chosen name
// on another file system.
class CopyAndMove : public ::testing::Test {
  protected:
    void SetUp() override {
        test::isolate_user_folders(root.path);
        test::make_dirs(root / "real");
        test::make_dirs(root / "chosen");
        mount = std::make_unique<test::SlowFsMount>(
            root / "real", std::vector<std::string>{"--read-delay-us", "100000"});
        if (mount->path.empty()) GTEST_SKIP() << mount->error;
        tasks = mount->path;
        task = tasks + "/260101_task.txt";
        destination = root / "chosen";
        chosen = destination + "/chosen.txt";
    }
    test::TempDir root;
    std::unique_ptr<test::SlowFsMount> mount;
    std::string tasks, task, destination, chosen;
};

TEST_F(CopyAndMove, ALinkMovedAcrossFileSystemsStaysALink) {
    write_file(tasks + "/plan.txt", "plan");
    ASSERT_EQ(::symlink("plan.txt", task.c_str()), 0);

    move_file_no_replace(task, chosen);

    EXPECT_FALSE(exists(task));
    EXPECT_EQ(type_of(chosen), S_IFLNK);
    EXPECT_EQ(fs::read_symlink(chosen), "plan.txt");
    EXPECT_EQ(read_file(tasks + "/plan.txt"), "plan");
}

// Waits until the process has a file open in the folder; false when it ended first, or did
// not begin within 30 s (a bound against hanging, not a timing).
bool wait_for_copy(pid_t pid, const std::string& folder) {
    for (int tries = 0; !has_file_open_in(pid, folder); ++tries) {
        if (waitpid(pid, nullptr, WNOHANG) == pid || tries == 30'000) return false;
        usleep(1000);
    }
    return true;
}

using Act = void (*)(const std::string&, const std::string&);

void copy_plainly(const std::string& from, const std::string& to) {
    copy_file_exclusive(from, to);
}

// A process that copies or moves `from` to `to`, killed while the content is on its way.
void kill_during_copy(Act act, const std::string& from, const std::string& to) {
    pid_t pid = fork();
    if (pid == 0) {
        act(from, to);
        _exit(0);
    }
    ASSERT_TRUE(wait_for_copy(pid, folder_part(to))) << "the copy ended before the kill";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Killed while the content is on its way, a copy or move leaves no file, not even a truncated
// one, at the chosen name: the next try succeeds.
TEST_F(CopyAndMove, AKillDuringTheCopyLeavesNothingUnderTheChosenName) {
    std::string content(1 << 20, 'x');
    write_file(task, content);
    for (Act act : {copy_plainly, move_file_no_replace}) {
        kill_during_copy(act, task, chosen);
        EXPECT_TRUE(test::names_in(destination).empty());
        EXPECT_EQ(read_file(task), content);
    }
    move_file_no_replace(task, chosen);
    EXPECT_EQ(read_file(chosen), content);
    EXPECT_FALSE(exists(task));
}

// Another program saves the task while it is copied, or moved across: the copy would hold
// neither version whole, or an old one under the name of a moved file. Nothing appears at the
// chosen name, the task keeps the new version, and the error says why.
TEST_F(CopyAndMove, ATaskSavedAnewDuringTheCopyLeavesNothingAtTheChosenName) {
    struct {
        const char* how;
        void (*save)(const std::string& task);
    } savers[] = {
        {"truncated and written anew",
         [](const std::string& path) { write_file(path, std::string(300 * 1024, 'n')); }},
        {"written beside and renamed over",
         [](const std::string& path) {
             write_file(path + ".new", "new version");
             fs::rename(path + ".new", path);
         }},
        {"grown in place",
         [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; }},
    };
    const std::string old_version(1 << 20, 'o');
    for (Act act : {copy_plainly, move_file_no_replace}) {
        for (const auto& saver : savers) {
            SCOPED_TRACE(saver.how);
            fs::remove(chosen);
            write_file(task, old_version);
            pid_t copier = getpid();
            pid_t other_program = fork();
            if (other_program == 0) {
                if (!wait_for_copy(copier, destination)) _exit(1);
                saver.save(task);
                _exit(0);
            }

            std::string error;
            try {
                act(task, chosen);
            } catch (const FileError& e) {
                error = e.what();
            }
            int status = 0;
            waitpid(other_program, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(error, "Changed while it was copied: '" + task + "' -> '" + chosen + "'");
            EXPECT_TRUE(test::names_in(destination).empty());
            EXPECT_NE(read_file(task), old_version);
        }
    }
}

// A destination without unnamed files (a FUSE folder, a share): the copy is written under a
// temporary name there, which a killed copier leaves behind. No walk lists it; a later copy
// into the folder removes it once it has gone unwritten for an hour, and nothing else.
TEST_F(CopyAndMove, ACopyKilledOnAShareLeavesAPartialThatNoScanListsAndALaterCopyRemoves) {
    test::make_dirs(root / "share");
    test::SlowFsMount share(root / "share", {});
    if (share.path.empty()) GTEST_SKIP() << share.error;
    write_file(task, std::string(1 << 20, 'x'));
    write_file(share.path + "/260101_mine.txt", "mine");
    const std::string user_files[] = {".kelbrin-partial.notes.txt", ".kelbrin-partial.1.2.3"};
    for (const auto& name : user_files) write_file(share.path + "/" + name, "user's");

    kill_during_copy(copy_plainly, task, share.path + "/260101_copy.txt");
    kill_during_copy(move_file_no_replace, task, share.path + "/260101_moved.txt");

    std::vector<std::string> partials;
    for (const auto& name : test::names_in(share.path)) {
        if (is_temp_name(name)) partials.push_back(name);
    }
    ASSERT_EQ(partials.size(), 2u) << "the destination has unnamed files after all";
    // The user's own files that only look alike are listed; the partials are not.
    std::vector<std::string> listed = scan_folder(share.path, "全", {2026, 1, 20});
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{share.path + "/.kelbrin-partial.1.2.3",
                                                share.path + "/.kelbrin-partial.notes.txt",
                                                share.path + "/260101_mine.txt"}));

    // Fresh, they might be a copy under way on another machine of the share.
    copy_file_exclusive(tasks + "/260101_task.txt", share.path + "/260101_a.txt");
    EXPECT_EQ(test::names_in(share.path).size(), 6u);
    // An hour unwritten; one of a writer that still runs stays even so.
    const std::string running =
        share.path + "/.kelbrin-partial." + std::to_string(getppid()) + ".Ab3xYz";
    write_file(running, "running");
    struct timespec hours_ago[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
    for (const auto& name : test::names_in(share.path)) {
        std::string path = share.path + "/" + name;
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), hours_ago, 0), 0) << name;
    }
    copy_file_exclusive(tasks + "/260101_task.txt", share.path + "/260101_b.txt");
    std::vector<std::string> expected = {".kelbrin-partial.1.2.3", ".kelbrin-partial.notes.txt",
                                         file_name(running),       "260101_a.txt",
                                         "260101_b.txt",           "260101_mine.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::names_in(share.path), expected);
}

}  // namespace
}  // namespace kelbrin
