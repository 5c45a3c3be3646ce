// The scan on trees that are hard to walk: paths longer than PATH_MAX, and folders that another
// process changes while the scan runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <thread>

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
        ASSERT_LE(found.size(), COUNTER);
        for (const auto& path : stable) {
            ASSERT_EQ(std::count(found.begin(), found.end(), path), 1) << path;
        }
        for (const auto& path : found) ASSERT_TRUE(path.starts_with(top + "/")) << path;
    }
}

}  // namespace
}  // namespace kelbrin
