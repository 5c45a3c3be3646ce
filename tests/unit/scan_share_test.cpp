// The scan on a share: a real FUSE file system with a wait per request, which fails chosen
// folders with the errors of a share that goes away, or whose daemon is killed mid-walk; and a
// real network protocol, sshfs to this machine's own sshd over a link with latency that is cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>

#include "support/slowfs_mount.h"
#include "support/sshfs_mount.h"
#include "support/test_support.h"
#include "tasks/scan.h"

namespace kelbrin {
namespace {

constexpr Date TODAY{2026, 1, 20};

// Three folders a, b, c of two tasks each, and a task at the top.
void make_tree(const std::string& top) {
    test::write_file(top + "/260101_top.txt", "");
    for (std::string folder : {"a", "b", "c"}) {
        test::make_dirs(top + "/" + folder + "/deeper");
        test::write_file(top + "/" + folder + "/260101_" + folder + ".txt", "");
        test::write_file(top + "/" + folder + "/deeper/260102_" + folder + ".txt", "");
    }
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A folder that the share fails ends that branch; an I/O error is a failure that the walk
// reports with the folder and the system's text, a folder refused by its rights is not.
TEST(ScanOnAShare, AFolderThatFailsEndsItsBranchAndOnlyIoErrorsAreReported) {
    test::TempDir source;
    make_tree(source.path);
    struct Case {
        const char* error;
        int number;
        bool reported;
    };
    for (Case c : {Case{"EIO", EIO, true}, Case{"ENOTCONN", ENOTCONN, true},
                   Case{"ESTALE", ESTALE, true}, Case{"EACCES", EACCES, false}}) {
        SCOPED_TRACE(c.error);
        test::SlowFsMount share(source.path, {"--fail", std::string("/b:") + c.error});
        if (share.path.empty()) GTEST_SKIP() << share.error;
        const std::string& top = share.path;
        WalkFailure failure;
        auto found = scan_folder(top, "全", TODAY, &failure);
        EXPECT_EQ(sorted(found), sorted({top + "/260101_top.txt", top + "/a/260101_a.txt",
                                         top + "/a/deeper/260102_a.txt", top + "/c/260101_c.txt",
                                         top + "/c/deeper/260102_c.txt"}));
        if (c.reported) {
            EXPECT_EQ(failure.folder, top + "/b");
            EXPECT_EQ(failure.error, std::strerror(c.number));
        } else {
            EXPECT_EQ(failure.folder, "");
        }
        // The shared walks of kelbrin-tasks report the same.
        WalkFailure shared_failure;
        std::vector<std::vector<std::string>> by_walk(3);
        std::vector<void*> contexts;
        for (auto& walk : by_walk) contexts.push_back(&walk);
        auto keep = [](void* context, const FoundTask& task) {
            static_cast<std::vector<std::string>*>(context)->push_back(task.path);
            return true;
        };
        for_each_task_shared(top, "全", TODAY, keep, contexts, &shared_failure);
        EXPECT_EQ(shared_failure.folder, failure.folder);
    }
}

// The daemon is killed when the walk finds its first task: every later request of the walk
// meets a mount without its file system, and the walk ends, saying where.
TEST(ScanOnAShare, AShareWhoseDaemonDiesMidWalkEndsTheWalkAndSaysSo) {
    test::TempDir source;
    for (int i = 0; i < 20; ++i) {
        std::string folder = source / ("p" + std::to_string(i));
        test::make_dirs(folder);
        test::write_file(folder + "/260101_a.txt", "");
    }
    // Fast, fast without types, and slow enough that listings are fetched ahead of the walk.
    const std::vector<std::vector<std::string>> shares = {
        {}, {"--untyped"}, {"--delay-us", "2000"}, {"--delay-us", "2000", "--untyped"}};
    for (const auto& options : shares) {
        test::SlowFsMount share(source.path, options);
        if (share.path.empty()) GTEST_SKIP() << share.error;
        const bool ahead = options.size() > 1 && options[0] == "--delay-us";
        size_t visits = 0;
        WalkFailure failure;
        for_each_task(
            share.path, "全", TODAY,
            [&](const std::string&) {
                if (++visits == 1) share.kill_daemon();
                return true;
            },
            &failure);
        // Listings fetched ahead before the share went away are still walked.
        if (ahead) {
            EXPECT_LT(visits, 20u);
        } else {
            EXPECT_EQ(visits, 1u);
        }
        EXPECT_TRUE(failure.folder.starts_with(share.path + "/p")) << failure.folder;
        EXPECT_EQ(failure.error, std::strerror(ENOTCONN));
    }
}

// The tasks that one walk of `top` finds, in walk order, with `top` replaced by `as`.
std::vector<std::string> walked_as(const std::string& top, std::string_view filter,
                                   const std::string& as) {
    std::vector<std::string> found = test::walked_tasks(top, filter, TODAY);
    for (auto& path : found) path = as + path.substr(top.size());
    return found;
}

// A tree of every rule of the walk: hold and done folders at several depths, links to folders
// and files, empty folders, and enough folders that listings are fetched far ahead.
void make_rule_tree(const std::string& top) {
    namespace fs = std::filesystem;
    for (int i = 0; i < 30; ++i) {
        std::string p = top + "/p" + std::to_string(i);
        test::make_dirs(p + "/deep/er");
        test::write_file(p + "/2601" + std::to_string(10 + i % 20) + "_a.txt", "");
        test::write_file(p + "/notes.txt", "");
        test::write_file(p + "/deep/er/260113_b.txt", "");
        if (i % 3 == 0) {
            test::make_dirs(p + "/保留/sub");
            test::write_file(p + "/保留/991231_held.txt", "");
            test::write_file(p + "/保留/sub/260101_not_held.txt", "");
        }
        if (i % 4 == 0) {
            test::make_dirs(p + "/済/2601");
            test::write_file(p + "/済/2601/260101_done.txt", "");
        }
        if (i % 5 == 0) test::make_dirs(p + "/empty");
    }
    fs::create_directory_symlink(top + "/p1", top + "/p1_link");
    fs::create_directory_symlink(top + "/p2", top + "/p3/deep/p2_link");
    fs::create_symlink(top + "/p4/notes.txt", top + "/p5/260101_file_link");
}

// On a share slow enough that listings are fetched ahead of the walk, typed or not, the walk
// gives exactly what one walk in order gives on the folder behind it: the same paths in the
// same order, under every filter and with the cap.
TEST(ScanOnAShare, ListingsFetchedAheadGiveTheWalkInOrder) {
    test::TempDir source;
    make_rule_tree(source.path);
    for (const char* typing : {"", "--untyped"}) {
        SCOPED_TRACE(typing);
        std::vector<std::string> options = {"--delay-us", "1000"};
        if (*typing) options.push_back(typing);
        test::SlowFsMount share(source.path, options);
        if (share.path.empty()) GTEST_SKIP() << share.error;
        for (std::string filter : {"全", "失", "7", "保"}) {
            EXPECT_EQ(test::walked_tasks(share.path, filter, TODAY),
                      walked_as(source.path, filter, share.path))
                << filter;
        }
        EXPECT_EQ(test::shared_walks_tasks(share.path, "全", TODAY, 3),
                  sorted(walked_as(source.path, "全", share.path)));
    }
}

// The cap reached in the first folder, and late, deep in the tree: the same 256. No request of
// the walk goes on after it (the kernel's own closing requests settle within moments), and a cap
// reached in the first folder leaves the rest of the tree unasked.
TEST(ScanOnAShare, TheCapGivesTheSame256AndEndsEveryRequest) {
    test::TempDir early;
    for (int i = 0; i < 300; ++i) test::write_file(early / (std::to_string(i) + ".txt"), "");
    for (int i = 0; i < 40; ++i) test::make_dirs(early / ("sub" + std::to_string(i) + "/x"));
    test::TempDir late;
    make_rule_tree(late.path);
    for (int i = 0; i < 10; ++i) {
        std::string folder = late / ("q" + std::to_string(i));
        test::make_dirs(folder);
        for (int j = 0; j < 25; ++j) test::write_file(folder + "/" + std::to_string(j), "");
    }
    for (const test::TempDir* tree : {&early, &late}) {
        test::SlowFsMount share(tree->path, {"--delay-us", "1000"});
        if (share.path.empty()) GTEST_SKIP() << share.error;
        auto settled = [&share] {
            unsigned long count = share.requests();
            for (unsigned long before = count + 1; before != count;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                before = std::exchange(count, share.requests());
            }
            return count;
        };
        auto expected = walked_as(tree->path, "全", share.path);
        ASSERT_GT(expected.size(), COUNTER);
        expected.resize(COUNTER);
        unsigned long before = settled();
        EXPECT_EQ(scan_folder(share.path, "全", TODAY), expected);
        unsigned long capped = settled() - before;
        for_each_task(share.path, "全", TODAY, [](const std::string&) { return true; });
        unsigned long whole = settled() - before - capped;
        if (tree == &early) {
            EXPECT_LT(capped * 4, whole) << capped << " of " << whole;
        }
    }
}

// A folder that vanishes between its parent's listing and its own (the share answers ENOENT):
// passed over, the walk otherwise unchanged.
TEST(ScanOnAShare, AFolderThatVanishesMidWalkIsPassedOver) {
    test::TempDir source;
    make_rule_tree(source.path);
    test::SlowFsMount share(source.path, {"--delay-us", "1000", "--fail", "/p7:ENOENT"});
    if (share.path.empty()) GTEST_SKIP() << share.error;
    std::vector<std::string> expected;
    for (const auto& path : walked_as(source.path, "全", share.path)) {
        if (!path.starts_with(share.path + "/p7/")) expected.push_back(path);
    }
    WalkFailure failure;
    std::vector<std::string> found;
    for_each_task(
        share.path, "全", TODAY,
        [&](const std::string& path) {
            found.push_back(path);
            return true;
        },
        &failure);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(failure.folder, "");
}

// The threads of this process now.
size_t threads_running() {
    return test::names_in("/proc/self/task").size();
}

// sshfs over a link of 0.5 ms each way keeps many requests in flight on one connection: the scan
// gives exactly what one walk in order gives on the folder itself, the 256 cap reached late.
TEST(ScanOnSshfs, GivesTheWalkInOrderOfTheFolderItself) {
    test::TempDir source;
    make_rule_tree(source.path);
    // sshfs answers every reading of a link with EPERM, so a link to a folder cannot be told
    // from a dangling link there and is listed as one is: only the link to a file stays.
    std::filesystem::remove(source / "p1_link");
    std::filesystem::remove(source / "p3/deep/p2_link");
    for (int i = 0; i < 10; ++i) {
        std::string folder = source / ("q" + std::to_string(i));
        test::make_dirs(folder);
        for (int j = 0; j < 25; ++j) test::write_file(folder + "/" + std::to_string(j), "");
    }
    test::SshfsMount share(source.path, 500);
    if (share.path.empty()) GTEST_SKIP() << share.error;
    auto expected = walked_as(source.path, "全", share.path);
    ASSERT_GT(expected.size(), COUNTER);
    EXPECT_EQ(test::walked_tasks(share.path, "全", TODAY), expected);
    expected.resize(COUNTER);
    WalkFailure failure;
    EXPECT_EQ(scan_folder(share.path, "全", TODAY, &failure), expected);
    EXPECT_EQ(failure.folder, "");
}

// The link goes down once the walk has found a few tasks, with the threads fetching listings
// ahead: the walk ends, saying where and why, without waiting on the dead connection, and with
// every thread it started gone.
TEST(ScanOnSshfs, ALinkCutMidWalkEndsTheWalkAndSaysSo) {
    test::TempDir source;
    for (int i = 0; i < 200; ++i) {
        std::string folder = source / ("p" + std::to_string(i));
        test::make_dirs(folder + "/deeper");
        test::write_file(folder + "/260101_a.txt", "");
        test::write_file(folder + "/deeper/260101_b.txt", "");
    }
    test::SshfsMount share(source.path, 500);
    if (share.path.empty()) GTEST_SKIP() << share.error;
    const size_t threads_before = threads_running();
    size_t threads_at_cut = 0;
    size_t visits = 0;
    WalkFailure failure;
    for_each_task(
        share.path, "全", TODAY,
        [&](const std::string&) {
            if (++visits == 20) {
                threads_at_cut = threads_running();
                share.cut();
            }
            return true;
        },
        &failure);
    EXPECT_GT(threads_at_cut, threads_before);
    EXPECT_LT(visits, 400u);
    EXPECT_TRUE(failure.folder.starts_with(share.path + "/")) << failure.folder;
    // Requests met after sshfs ended find the mount without its file system; those in flight
    // when the link went down are failed by sshfs.
    const std::set<std::string> errors = {std::strerror(ENOTCONN), std::strerror(EIO),
                                          std::strerror(ECONNABORTED)};
    EXPECT_TRUE(errors.contains(failure.error)) << failure.error;
    EXPECT_EQ(threads_running(), threads_before);
}

}  // namespace
}  // namespace kelbrin
