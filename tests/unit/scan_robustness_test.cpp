// The scan on trees that are hard to walk: paths longer than PATH_MAX, trees deeper than the
// process's descriptor and stack limits, and folders that another process changes while the
// scan runs.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include "support/test_support.h"
#include "tasks/scan.h"

namespace kelbrin {
namespace {

constexpr Date TODAY{2026, 1, 20};

TEST(ScanDeepTree, PathsBeyondPathMaxAreWalkedToTheBottom) {
    test::TempDir root;
    const std::string top = root / "top";
    test::make_dirs(top);
    constexpr int LEVELS = 40;
    const std::string long_name(200, 'n');
    // Each level holds a task due before today and a file without a due date.
    std::vector<std::string> expected;
    std::string path = top;
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level <= LEVELS; ++level) {
        std::string task =
            "2601" + std::to_string(10 + level % 5) + "_level" + std::to_string(level) + ".txt";
        for (const std::string& name : {task, std::string("notes.txt")}) {
            int file = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(file, 0);
            close(file);
        }
        expected.push_back(path + "/" + task);
        if (level == LEVELS) break;
        std::string sub = long_name.substr(0, 199) + std::to_string(level % 10);
        ASSERT_EQ(mkdirat(fd, sub.c_str(), 0755), 0);
        int child = openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(child, 0);
        close(fd);
        fd = child;
        path += "/" + sub;
    }
    close(fd);
    ASSERT_GT(expected.back().size(), size_t{PATH_MAX});

    auto found = scan_folder(top, "失", TODAY);
    EXPECT_EQ(found, expected);
}

// Creates an empty file relative to an open folder.
void touch_at(int dir_fd, const std::string& name) {
    int fd = openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    close(fd);
}

// Makes the folder `name` in the open folder and opens it in place of its parent, which it
// closes: deep trees are built by descriptors, since their paths exceed PATH_MAX.
void descend(int& dir_fd, const std::string& name) {
    ASSERT_EQ(mkdirat(dir_fd, name.c_str(), 0755), 0);
    int child = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(child, 0);
    close(dir_fd);
    dir_fd = child;
}

// Runs `work` in a child process that keeps only the standard streams open, under the given
// resource limits (soft and hard); "" when it returned true, else how the child ended.
std::string in_child_under(const std::vector<std::pair<int, rlim_t>>& limits,
                           const std::function<bool()>& work) {
    pid_t pid = fork();
    if (pid == 0) {
        close_range(3, ~0U, 0);
        for (auto [resource, value] : limits) {
            rlimit limit{value, value};
            if (setrlimit(resource, &limit) != 0) _exit(3);
        }
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return "no child process";
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) == 3) return "setrlimit failed";
    return WEXITSTATUS(status) == 0 ? "" : "tasks missing or out of order";
}

// 80 levels of long names (beyond PATH_MAX), each with a task and two leaf folders beside the
// next level, so that the walk comes back up to folders that still have sub-folders to give.
TEST(ScanDeepTree, ADescriptorLimitBelowTheDepthLosesNoLevel) {
    test::TempDir root;
    const std::string top = root / "top";
    test::make_dirs(top);
    const std::string next_level(60, 'n');
    std::vector<std::string> expected;
    std::string path = top;
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < 80; ++level) {
        const std::string task = "260110_level" + std::to_string(level) + ".txt";
        touch_at(fd, task);
        expected.push_back(path + "/" + task);
        for (const std::string leaf : {"a", "z"}) {
            ASSERT_EQ(mkdirat(fd, leaf.c_str(), 0755), 0);
            touch_at(fd, leaf + "/260111_leaf.txt");
            expected.push_back(path + "/" + leaf + "/260111_leaf.txt");
        }
        descend(fd, next_level);
        path += "/" + next_level;
    }
    close(fd);
    ASSERT_GT(path.size(), size_t{PATH_MAX});
    std::sort(expected.begin(), expected.end());

    // 64, and a limit that leaves the walk three descriptors beside the standard streams; with
    // 1,024, walks that share the tree each go below PATH_MAX on their own.
    for (rlim_t limit : {1024, 64, 6}) {
        SCOPED_TRACE(limit);
        std::string outcome = in_child_under({{RLIMIT_NOFILE, limit}}, [&] {
            auto found = test::walked_tasks(top, "失", TODAY);
            std::sort(found.begin(), found.end());
            return found == expected && test::shared_walks_tasks(top, "失", TODAY, 4) == expected;
        });
        EXPECT_EQ(outcome, "");
    }
}

// 20,000 levels, a task every 1,000 and at the bottom, walked with a stack of 2 MB and as many
// descriptors as the system grants. Outside the address sanitizer (which reserves far more),
// the address space is capped too: a walk whose memory grows with the square of the depth
// needs hundreds of megabytes here. The tree lives on a tmpfs, which goes in one unmount where
// removing 20,000 folders one by one from a disk takes long.
TEST(ScanDeepTree, TwentyThousandLevelsNeedNeitherALargeStackNorMuchMemory) {
    test::SmallDisk disk(64 << 20);
    if (disk.path.empty()) GTEST_SKIP() << disk.error;
    const std::string& top = disk.path;
    constexpr int LEVELS = 20'000;
    std::vector<std::string> expected;
    std::string path = top;
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 1; level <= LEVELS; ++level) {
        descend(fd, "d");
        path += "/d";
        if (level % 1000 == 0 || level == LEVELS) {
            touch_at(fd, "260101_deep.txt");
            expected.push_back(path + "/260101_deep.txt");
        }
    }
    close(fd);

    rlimit descriptors{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &descriptors), 0);
    std::vector<std::pair<int, rlim_t>> limits{{RLIMIT_STACK, rlim_t{2} << 20},
                                               {RLIMIT_NOFILE, descriptors.rlim_max}};
#ifndef __SANITIZE_ADDRESS__
    limits.emplace_back(RLIMIT_AS, rlim_t{512} << 20);
#endif
    EXPECT_EQ(
        in_child_under(limits, [&] { return test::walked_tasks(top, "失", TODAY) == expected; }),
        "");
}

// Makes an empty file when its folder is there; a folder moved away meanwhile is no fault.
void touch(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

// Creates, renames and deletes files, folders, done folders and links to folders below `churn`,
// a given number of times. Only its files directly in `churn` pass the filter, so that the tasks
// found stay far below the cap.
void churn(const std::string& folder, const std::string& top, unsigned changes,
           std::atomic<bool>& done) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (unsigned i = 0; i < changes; ++i) {
        std::string a = folder + "/d" + std::to_string(i % 7);
        std::string b = folder + "/d" + std::to_string((i * 3 + 1) % 7);
        switch (i % 8) {
            case 0:
                fs::create_directories(a + "/済/2601", ec);
                break;
            case 1:
                touch(a + "/c" + std::to_string(i % 9) + ".txt");
                break;
            case 2:
                fs::rename(a, b + "/moved" + std::to_string(i % 3), ec);
                break;
            case 3:
                fs::create_directory_symlink(top, a + "/loop", ec);
                break;
            case 4:
                touch(folder + "/260101_" + std::to_string(i % 37));
                break;
            case 5:
                fs::remove(folder + "/260101_" + std::to_string(i % 37), ec);
                break;
            case 6:
                fs::rename(b, a, ec);
                break;
            case 7:
                fs::remove_all(b, ec);
                break;
        }
    }
    done = true;
}

TEST(ScanChurn, TreeChangingDuringTheScanLosesNoUntouchedFile) {
    test::TempDir root;
    const std::string top = root / "top";
    std::vector<std::string> stable;
    for (const std::string folder : {"stable", "stable/deeper", "stable/deeper/保留"}) {
        test::make_dirs(top + "/" + folder);
        for (int i = 0; i < 10; ++i) {
            stable.push_back(top + "/" + folder + "/26011" + std::to_string(i) + "_s.txt");
            test::write_file(stable.back(), "");
        }
    }
    const std::string churn_folder = top + "/churn";
    test::make_dirs(churn_folder);

    std::atomic<bool> done = false;
    std::jthread changer(churn, churn_folder, top, 1000, std::ref(done));
    for (int scans = 0; scans < 300 || !done; ++scans) {
        auto found = scan_folder(top, "失", TODAY);
        ASSERT_LE(found.size(), 256u);
        for (const auto& path : stable) {
            ASSERT_EQ(std::count(found.begin(), found.end(), path), 1) << path;
        }
        for (const auto& path : found) ASSERT_TRUE(path.starts_with(top + "/")) << path;
    }
}

}  // namespace
}  // namespace kelbrin
