// The scan on a share: a real FUSE file system with a wait per request, which fails chosen
// folders with the errors of a share that goes away, or whose daemon is killed mid-walk; and a
// real network protocol, sshfs to this machine's own sshd over a link with latency that is cut.
// On Windows under Wine the FUSE share is mapped to a drive letter.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "platform/paths.h"
#include "support/slowfs_mount.h"
#include "support/smb_share.h"
#include "support/test_support.h"
#ifndef _WIN32
#include "support/sshfs_mount.h"
#endif
#include "tasks/scan.h"

namespace kelbrin {
namespace {

constexpr Date TODAY{2026, 1, 20};

#ifndef ESTALE
#define ESTALE 116  // Linux's number, which mingw's errno.h lacks: the text is not compared there
#endif

#ifdef _WIN32
// Wine lists a folder by asking each entry's attributes apart, whatever the listing gives: the
// listings without types are asked as the typed ones are.
const std::vector<const char*> TYPINGS = {""};
// Wine leaves an entry whose attributes it cannot read out of its folder's listing: a folder
// that fails from the start is never seen, so there is nothing to report.
constexpr bool FAILED_FOLDERS_LISTED = false;
#else
constexpr bool FAILED_FOLDERS_LISTED = true;
const std::vector<const char*> TYPINGS = {"", "--untyped"};
#endif

// `name` below `folder`, its "/" the system's separator, as the walk gives paths.
std::string at(const std::string& folder, std::string name) {
    std::replace(name.begin(), name.end(), '/', NATIVE_SEPARATOR);
    return join_path(folder, name);
}

// Three folders a, b, c of two tasks each, and a task at the top.
void make_tree(const std::string& top) {
    test::write_file(at(top, "260101_top.txt"), "");
    for (std::string folder : {"a", "b", "c"}) {
        test::make_dirs(at(at(top, folder), "deeper"));
        test::write_file(at(at(top, folder), "260101_" + folder + ".txt"), "");
        test::write_file(at(at(at(top, folder), "deeper"), "260102_" + folder + ".txt"), "");
    }
}

// COUNT folders p0, p1, ... under TOP, each holding one task, in a sub-folder BELOW of its own
// where BELOW is given.
void make_task_folders(const std::string& top, size_t count, const std::string& below = "") {
    for (size_t i = 0; i < count; ++i) {
        std::string folder = at(top, "p" + std::to_string(i));
        if (!below.empty()) folder = at(folder, below);
        test::make_dirs(folder);
        test::write_file(at(folder, "260101_a.txt"), "");
    }
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The system's text for the share's error, one of `errors`: on Linux strerror's; under Wine,
// whose Win32 code for an errno is Wine's choice, any text of the system's.
void expect_error_text(const std::string& text,
                       [[maybe_unused]] std::initializer_list<int> errors) {
#ifdef _WIN32
    EXPECT_NE(text, "");
#else
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](int error) {
        return text == std::strerror(error);
    })) << text;
#endif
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
        EXPECT_EQ(sorted(found),
                  sorted({at(top, "260101_top.txt"), at(top, "a/260101_a.txt"),
                          at(top, "a/deeper/260102_a.txt"), at(top, "c/260101_c.txt"),
                          at(top, "c/deeper/260102_c.txt")}));
        if (c.reported && FAILED_FOLDERS_LISTED) {
            EXPECT_EQ(failure.folder, at(top, "b"));
            expect_error_text(failure.error, {c.number});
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

// The daemon is killed when the walk has found a few tasks, by then fetching listings ahead where
// the share is slow: every later request meets a mount without its file system, and the walk
// ends, saying where, with no thread of it left behind.
TEST(ScanOnAShare, AShareWhoseDaemonDiesMidWalkEndsTheWalkAndSaysSo) {
    // More folders than the walk holds open ahead (256, those being fetched among them) past
    // the one where the daemon is killed: under Wine the kill is a Linux program started from
    // the test, which takes up to seconds, while the threads go on fetching. Each holds its task
    // in a sub-folder, so that a folder fetched ahead stays open for it.
    constexpr size_t FOLDERS = 400;
    constexpr size_t KILLED_AT = 8;
    test::TempDir source;
    make_task_folders(source.path, FOLDERS, "q");
    // Fast, fast without types, and slow enough that listings are fetched ahead of the walk (a
    // fast one may be too, where its requests wait for a busy processor).
    const std::vector<std::vector<std::string>> shares = {
        {}, {"--untyped"}, {"--delay-us", "2000"}, {"--delay-us", "2000", "--untyped"}};
    for (const auto& options : shares) {
        // Also starts the test framework's own thread on Windows, before the threads are counted.
        SCOPED_TRACE(testing::PrintToString(options));
        test::SlowFsMount share(source.path, options);
        if (share.path.empty()) GTEST_SKIP() << share.error;
        const size_t threads = test::thread_count();
        size_t visits = 0;
        WalkFailure failure;
        for_each_task(
            share.path, "全", TODAY,
            [&](const std::string&) {
                if (++visits == KILLED_AT) share.kill_daemon();
                return true;
            },
            &failure);
        // Listings fetched ahead before the share went away are still walked.
        EXPECT_GE(visits, KILLED_AT);
        EXPECT_LT(visits, FOLDERS);
        EXPECT_TRUE(failure.folder.starts_with(at(share.path, "p"))) << failure.folder;
        // Requests under way when the file system's process died are aborted.
        expect_error_text(failure.error, {ENOTCONN, ECONNABORTED});
        EXPECT_EQ(test::thread_count(), threads);
    }
}

// The tasks that one walk of `top` finds, in walk order, with `top` replaced by `as`.
std::vector<std::string> walked_as(const std::string& top, std::string_view filter,
                                   const std::string& as) {
    std::vector<std::string> found = test::walked_tasks(top, filter, TODAY);
    for (auto& path : found) path = at(as, path.substr(top.size() + 1));
    return found;
}

// A tree of every rule of the walk: hold and done folders at several depths, links to folders
// and files, empty folders, and enough folders that listings are fetched far ahead.
void make_rule_tree(const std::string& top, test::Links& links) {
    for (int i = 0; i < 30; ++i) {
        std::string p = at(top, "p" + std::to_string(i));
        test::make_dirs(at(p, "deep/er"));
        test::write_file(at(p, "2601" + std::to_string(10 + i % 20) + "_a.txt"), "");
        test::write_file(at(p, "notes.txt"), "");
        test::write_file(at(p, "deep/er/260113_b.txt"), "");
        if (i % 3 == 0) {
            test::make_dirs(at(p, "保留/sub"));
            test::write_file(at(p, "保留/991231_held.txt"), "");
            test::write_file(at(p, "保留/sub/260101_not_held.txt"), "");
        }
        if (i % 4 == 0) {
            test::make_dirs(at(p, "済/2601"));
            test::write_file(at(p, "済/2601/260101_done.txt"), "");
        }
        if (i % 5 == 0) test::make_dirs(at(p, "empty"));
    }
    links.make(at(top, "p1"), at(top, "p1_link"));
    links.make(at(top, "p2"), at(top, "p3/deep/p2_link"));
    links.make(at(top, "p4/notes.txt"), at(top, "p5/260101_file_link"));
}

// On a share slow enough that listings are fetched ahead of the walk, typed or not, the walk
// gives exactly what one walk in order gives on the folder behind it: the same paths in the
// same order, under every filter and with the cap.
TEST(ScanOnAShare, ListingsFetchedAheadGiveTheWalkInOrder) {
    test::TempDir source;
    test::Links links;
    make_rule_tree(source.path, links);
    for (const char* typing : TYPINGS) {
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
    // The rest of the tree costs more requests than the first folder's listing, also where each
    // entry is a request of its own (under Wine).
    for (int i = 0; i < 40; ++i) {
        std::string x = at(early / ("sub" + std::to_string(i)), "x");
        test::make_dirs(x);
        for (int j = 0; j < 40; ++j) test::write_file(at(x, std::to_string(j)), "");
    }
    test::TempDir late;
    test::Links links;
    make_rule_tree(late.path, links);
    for (int i = 0; i < 10; ++i) {
        std::string folder = late / ("q" + std::to_string(i));
        test::make_dirs(folder);
        for (int j = 0; j < 25; ++j) test::write_file(at(folder, std::to_string(j)), "");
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

// The share's count of folders opened, once its requests have settled (the kernel's closing
// requests come moments after a walk).
unsigned long folders_opened(const test::SlowFsMount& share) {
    unsigned long count = share.folders_opened();
    for (unsigned long before = count + 1; before != count;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        before = std::exchange(count, share.folders_opened());
    }
    return count;
}

// Walks that share a tree whose top is narrow (a few levels of two folders each) list those
// levels before sharing out the sub-trees, while threads fetch the listings below them ahead:
// each listing fetched ahead is taken by the walk that comes to it, none is fetched twice. The
// share counts the folders opened: the shared walks open no more than one walk in order does.
TEST(ScanOnAShare, WalksSharingANarrowTopTakeEveryListingFetchedAhead) {
    test::TempDir source;
    std::vector<std::string> level = {source.path};
    for (int depth = 0; depth < 5; ++depth) {
        std::vector<std::string> below;
        for (const auto& folder : level) {
            for (std::string name : {"a", "b"}) below.push_back(at(folder, name));
        }
        level = std::move(below);
    }
#ifdef _WIN32
    constexpr int PARTS = 2;  // Wine asks about every entry apart: a smaller bottom
#else
    constexpr int PARTS = 6;
#endif
    for (const auto& folder : level) {
        for (int i = 0; i < PARTS; ++i) {
            std::string part = at(folder, "part" + std::to_string(i));
            test::make_dirs(part);
            test::write_file(at(part, "260101_note.txt"), "");
        }
    }
    for (const char* typing : TYPINGS) {
        SCOPED_TRACE(typing);
        std::vector<std::string> options = {"--delay-us", "1000"};
        if (*typing) options.push_back(typing);
        test::SlowFsMount share(source.path, options);
        if (share.path.empty()) GTEST_SKIP() << share.error;
        unsigned long before = folders_opened(share);
        EXPECT_EQ(test::walked_tasks(share.path, "全", TODAY),
                  walked_as(source.path, "全", share.path));
        unsigned long in_order = folders_opened(share) - before;
        before += in_order;
        EXPECT_EQ(test::shared_walks_tasks(share.path, "全", TODAY, 4),
                  sorted(walked_as(source.path, "全", share.path)));
        unsigned long shared = folders_opened(share) - before;
        // The walks that share it open each sub-tree's top again from the tree's top, one name
        // at a time, where they come to it before a thread fetched it.
        EXPECT_LE(shared, in_order + in_order / 8) << "in order " << in_order;
    }
}

// A tree far deeper than the folders a walk holds open (a chain of folders, each with a task and
// a short side branch): every task, in order, on a share as on the folder itself. Wine resolves
// every path from the drive's root, one request per name, so it gets a shallower one.
TEST(ScanOnAShare, ADeepTreeGivesTheWalkInOrder) {
#ifdef _WIN32
    constexpr int DEPTH = 20;
#else
    constexpr int DEPTH = 200;
#endif
    test::TempDir source;
    std::string folder = source.path;
    for (int depth = 0; depth < DEPTH; ++depth) {
        test::make_dirs(at(folder, "side"));
        test::write_file(at(folder, "2601" + std::to_string(10 + depth % 20) + "_t.txt"), "");
        test::write_file(at(at(folder, "side"), "260101_s.txt"), "");
        folder = at(folder, "d");
    }
    for (const char* typing : TYPINGS) {
        SCOPED_TRACE(typing);
        std::vector<std::string> options = {"--delay-us", "500"};
        if (*typing) options.push_back(typing);
        test::SlowFsMount share(source.path, options);
        if (share.path.empty()) GTEST_SKIP() << share.error;
        auto expected = walked_as(source.path, "全", share.path);
        ASSERT_EQ(expected.size(), 2U * DEPTH);
        EXPECT_EQ(test::walked_tasks(share.path, "全", TODAY), expected);
        EXPECT_EQ(test::shared_walks_tasks(share.path, "全", TODAY, 4), sorted(expected));
    }
}

// A folder that vanishes between its parent's listing and its own (the share answers ENOENT):
// passed over, the walk otherwise unchanged.
TEST(ScanOnAShare, AFolderThatVanishesMidWalkIsPassedOver) {
    test::TempDir source;
    test::Links links;
    make_rule_tree(source.path, links);
    test::SlowFsMount share(source.path, {"--delay-us", "1000", "--fail", "/p7:ENOENT"});
    if (share.path.empty()) GTEST_SKIP() << share.error;
    std::vector<std::string> expected;
    for (const auto& path : walked_as(source.path, "全", share.path)) {
        if (!path.starts_with(at(share.path, "p7") + NATIVE_SEPARATOR)) expected.push_back(path);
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

// Samba's smbd mounted through smbnetfs, the protocol of the users' file servers: the scan gives
// exactly what one walk gives on the folder itself, under every filter, and the 256 cap, reached
// in the first folder or late, deep in the tree, gives the same 256. Samba follows links on the
// server, so the client sees a folder or a file where the folder itself has a link: the tree
// holds none.
TEST(ScanOnSmb, GivesTheWalkOfTheFolderItselfAndTheSame256) {
    test::TempDir late;
    {
        test::Links links;  // gone at the end of this block
        make_rule_tree(late.path, links);
    }
    for (int i = 0; i < 10; ++i) {
        std::string folder = at(late.path, "q" + std::to_string(i));
        test::make_dirs(folder);
        for (int j = 0; j < 25; ++j) test::write_file(at(folder, std::to_string(j)), "");
    }
    test::TempDir early;
    for (int i = 0; i < 300; ++i) test::write_file(early / (std::to_string(i) + ".txt"), "");
    test::make_dirs(at(early.path, "sub/x"));
    test::write_file(at(early.path, "sub/x/260101_deep.txt"), "");
    for (const test::TempDir* tree : {&late, &early}) {
        test::SmbShare share(tree->path);
        if (share.path.empty()) GTEST_SKIP() << share.error;
        SCOPED_TRACE(share.path);
        for (std::string filter : {"全", "失", "7", "保"}) {
            EXPECT_EQ(test::walked_tasks(share.path, filter, TODAY),
                      walked_as(tree->path, filter, share.path))
                << filter;
        }
        auto expected = walked_as(tree->path, "全", share.path);
        ASSERT_GT(expected.size(), COUNTER);
        expected.resize(COUNTER);
        WalkFailure failure;
        EXPECT_EQ(scan_folder(share.path, "全", TODAY, &failure), expected);
        EXPECT_EQ(failure.folder, "");
    }
}

// The file server stopped a moment mid-walk and let go on: the walk loses nothing, and no thread
// of it is left behind. Linux only: under Wine the test's own request to let the server go on
// waited as long as the share stalled (until the client gave up and Wine reported ERROR_NOT_READY),
// as Wine's server process met the stalled mount too.
#ifndef _WIN32
TEST(ScanOnSmb, AServerThatStallsMidWalkLosesNothing) {
    constexpr size_t FOLDERS = 400;
    constexpr size_t STALLED_AT = 8;
    test::TempDir source;
    make_task_folders(source.path, FOLDERS);
    test::SmbShare share(source.path);
    if (share.path.empty()) GTEST_SKIP() << share.error;
    const size_t threads = test::thread_count();
    std::vector<std::string> found;
    WalkFailure failure;
    for_each_task(
        share.path, "全", TODAY,
        [&](const std::string& path) {
            found.push_back(path);
            if (found.size() == STALLED_AT) {
                share.stop_server();
                std::this_thread::sleep_for(std::chrono::seconds(1));
                share.resume_server();
            }
            return true;
        },
        &failure);
    EXPECT_EQ(found, walked_as(source.path, "全", share.path));
    EXPECT_EQ(failure.folder, "") << failure.error;
    EXPECT_EQ(test::thread_count(), threads);
}
#endif

// The file server killed mid-walk, listings fetched ahead: the walk ends, saying where and why in
// the system's words, with no thread of it left behind. smbnetfs fails the requests under way
// within seconds as a rule; now and then, with other tests beside it, it keeps one unanswered for
// minutes, its own threads waiting on each other (the walk's threads wait, killable, in FUSE's
// request_wait_answer). The test then shows those waits, kills the client, which ends every
// request it holds, and checks the walk all the same: it ends, and leaves nothing behind.
#ifndef _WIN32
// What the threads of the process wait in, each kind with its count of threads.
std::string waits_of(const std::string& process) {
    std::map<std::string, int> waits;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + process + "/task")) {
        ++waits[test::read_file(task.path() / "wchan")];
    }
    std::string out;
    for (const auto& [wait, threads] : waits) out += " " + wait + " ×" + std::to_string(threads);
    return out;
}

TEST(ScanOnSmb, AServerKilledMidWalkEndsTheWalkAndSaysSo) {
    constexpr size_t FOLDERS = 400;
    constexpr size_t KILLED_AT = 8;
    test::TempDir source;
    make_task_folders(source.path, FOLDERS, "q");
    test::SmbShare share(source.path);
    if (share.path.empty()) GTEST_SKIP() << share.error;
    const size_t threads = test::thread_count();
    size_t visits = 0;
    WalkFailure failure;
    auto walk = std::async(std::launch::async, [&] {
        for_each_task(
            share.path, "全", TODAY,
            [&](const std::string&) {
                if (++visits == KILLED_AT) share.kill_server();
                return true;
            },
            &failure);
    });
    if (walk.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr,
                     "smbnetfs held a request 30 s after the server was killed; the walk's "
                     "waits:%s; the client's:%s\n",
                     waits_of("self").c_str(), waits_of(share.client_process()).c_str());
        share.kill_client();
    }
    walk.get();
    EXPECT_GE(visits, KILLED_AT);
    EXPECT_LT(visits, FOLDERS);
    EXPECT_TRUE(failure.folder.starts_with(share.path)) << failure.folder;
    expect_error_text(failure.error, {EIO, ECONNABORTED, ECONNRESET, ENOTCONN});
    EXPECT_EQ(test::thread_count(), threads);
}
#endif

#ifndef _WIN32
// sshfs over a link of 0.5 ms each way keeps many requests in flight on one connection: the scan
// gives exactly what one walk in order gives on the folder itself, the 256 cap reached late.
TEST(ScanOnSshfs, GivesTheWalkInOrderOfTheFolderItself) {
    test::TempDir source;
    test::Links links;
    make_rule_tree(source.path, links);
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
    const size_t threads_before = test::thread_count();
    size_t threads_at_cut = 0;
    size_t visits = 0;
    WalkFailure failure;
    for_each_task(
        share.path, "全", TODAY,
        [&](const std::string&) {
            if (++visits == 20) {
                threads_at_cut = test::thread_count();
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
    EXPECT_EQ(test::thread_count(), threads_before);
}

#endif

}  // namespace
}  // namespace kelbrin
