// The program's own files (settings value, journal) with special files and links in their place,
// and copies and moves that other programs or a kill interrupt.
#include "platform/files.h"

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
#include "platform/settings_store.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

namespace fs = std::filesystem;
using test::exists;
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
        EXPECT_EQ(test::names_in(folder_of(journal)), std::vector<std::string>{"Kelbrin.log"});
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
    std::vector<std::string> left = {".value." + dead + ".3", ".value." + dead + ".aB3xYz"};
    std::vector<std::string> kept = {".value." + alive + ".0", ".value.bak", "value"};
    for (const auto& name : left) write_file(folder + "/" + name, "half");
    for (const auto& name : kept) write_file(folder + "/" + name, "keep");

    write_store_value("new");

    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(test::names_in(folder), kept);
}

// A task in tasks/, a destination on another file system (/dev/shm) when there is one.
class CopyAndMove : public ::testing::Test {
  protected:
    void SetUp() override {
        test::isolate_user_folders(root.path);
        tasks = root / "tasks";
        test::make_dirs(tasks);
        task = tasks + "/260101_task.txt";
        struct stat a {
        }, b{};
        if (::stat("/dev/shm", &a) != 0 || ::stat(tasks.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
            GTEST_SKIP() << "no /dev/shm on another file system than " << tasks;
        }
        other = std::make_unique<test::TempDir>(test::TempDir::Under{"/dev/shm"});
        chosen = other->path + "/chosen.txt";
    }
    void TearDown() override { unsetenv("KELBRIN_TEST_COPY_DELAY_MS"); }
    test::TempDir root;
    std::unique_ptr<test::TempDir> other;
    std::string tasks, task, chosen;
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

// True once the process has a file open in the folder (a copy under way there, named or not).
bool has_file_open_in(pid_t pid, const std::string& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::string target = fs::read_symlink(e.path(), ec);
        if (!ec && target.starts_with(folder + "/")) return true;
    }
    return false;
}

// Waits until the process has a file open in the folder; false when it ended first.
bool wait_for_copy(pid_t pid, const std::string& folder) {
    while (!has_file_open_in(pid, folder)) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        usleep(1000);
    }
    return true;
}

using Act = void (*)(const std::string&, const std::string&);

void copy_plainly(const std::string& from, const std::string& to) {
    copy_file_exclusive(from, to);
}

// Killed while the content is on its way, a copy or move leaves no file, not even a truncated
// one, at the chosen name: the next try succeeds.
TEST_F(CopyAndMove, AKillDuringTheCopyLeavesNothingUnderTheChosenName) {
    std::string content(1 << 20, 'x');
    write_file(task, content);
    setenv("KELBRIN_TEST_COPY_DELAY_MS", "50", 1);
    for (Act act : {copy_plainly, move_file_no_replace}) {
        pid_t pid = fork();
        if (pid == 0) {
            act(task, chosen);
            _exit(0);
        }
        ASSERT_TRUE(wait_for_copy(pid, other->path)) << "the copy ended before the kill";
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);

        EXPECT_TRUE(test::names_in(other->path).empty());
        EXPECT_EQ(read_file(task), content);
    }
    unsetenv("KELBRIN_TEST_COPY_DELAY_MS");
    move_file_no_replace(task, chosen);
    EXPECT_EQ(read_file(chosen), content);
    EXPECT_FALSE(exists(task));
}

// Another program saves the task while a move copies it across: both versions stay.
TEST_F(CopyAndMove, ATaskSavedAnewDuringAMoveAcrossIsKept) {
    struct {
        const char* how;
        void (*save)(const std::string& task);
    } savers[] = {
        {"written beside and renamed over",
         [](const std::string& path) {
             write_file(path + ".new", "new version");
             fs::rename(path + ".new", path);
         }},
        {"grown in place",
         [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; }},
    };
    std::string old_version(256 * 1024, 'o');
    setenv("KELBRIN_TEST_COPY_DELAY_MS", "100", 1);
    for (const auto& saver : savers) {
        SCOPED_TRACE(saver.how);
        write_file(task, old_version);
        fs::remove(chosen);
        pid_t mover = getpid();
        pid_t other_program = fork();
        if (other_program == 0) {
            if (!wait_for_copy(mover, other->path)) _exit(1);
            saver.save(task);
            _exit(0);
        }

        try {
            move_file_no_replace(task, chosen);
            ADD_FAILURE() << "the move reported success";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Changed while it was copied, both kept: '" + task + "' -> '" + chosen + "'");
        }
        int status = 0;
        waitpid(other_program, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_NE(read_file(task), old_version);
        EXPECT_EQ(read_file(chosen).substr(0, old_version.size()), old_version);
    }
}

}  // namespace
}  // namespace kelbrin
