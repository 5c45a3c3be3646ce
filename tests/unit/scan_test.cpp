#include "tasks/scan.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/paths.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

// A fixed date keeps the due limits independent of the clock: 260113 is yesterday and 260121 is
// seven days ahead.
constexpr Date TODAY{2026, 1, 14};

// A path below the tree written with "/", in the system's separators, as the scan gives it.
std::string native(std::string path) {
    std::replace(path.begin(), path.end(), '/', NATIVE_SEPARATOR);
    return path;
}

// A symbolic link at `link` to the folder or file `target`; false where the system makes none.
bool make_link(const std::string& target, const std::string& link) {
    // With an error code, a link that can't be made gives false instead of an exception, and the
    // caller can skip its test.
    std::error_code error;
    auto to = test::file_system_path(target);
    // Windows has separate links for folders and files, so the target must already exist for the
    // right kind to be chosen.
    if (std::filesystem::is_directory(to)) {
        std::filesystem::create_directory_symlink(to, test::file_system_path(link), error);
    } else {
        std::filesystem::create_symlink(to, test::file_system_path(link), error);
    }
    return !error;
}

// Each test gets a fixture object of its own and so a fresh tree; files made in one test don't
// show up in another.
class Scan : public ::testing::Test {
  protected:
    // Makes the file (and its folders) below the tree; gives its full path.
    std::string file(const std::string& relative) {
        std::string path = tree / native(relative);
        // Everything before the last separator is the folder, which has to exist before the file
        // can be written.
        test::make_dirs(path.substr(0, path.rfind(NATIVE_SEPARATOR)));
        test::write_file(path, "");
        return path;
    }
    std::vector<std::string> scan(const std::string& filter) {
        return scan_folder(tree.path, filter, TODAY);
    }
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    test::TempDir tree;
};

// The limits are inclusive and overdue files are kept: "7" reaches 260121 but not 260122. A name
// without a date, or with an impossible one such as 260230, appears only under "全". An unknown
// filter gives nothing.
TEST_F(Scan, DueFilterLimits) {
    std::string yesterday = file("260113_a.txt");
    std::string today = file("260114_a.txt");
    std::string tomorrow = file("260115_a.txt");
    std::string in_two_days = file("260116_a.txt");
    std::string in_seven_days = file("260121_a.txt");
    std::string in_eight_days = file("260122_a.txt");
    std::string undated = file("notes.txt");
    std::string bad_date = file("260230_a.txt");

    EXPECT_EQ(sorted(scan("失")), sorted({yesterday, today}));
    EXPECT_EQ(sorted(scan("1")), sorted({yesterday, today, tomorrow}));
    EXPECT_EQ(sorted(scan("7")), sorted({yesterday, today, tomorrow, in_two_days, in_seven_days}));
    EXPECT_EQ(scan("全").size(), 8u);
    EXPECT_TRUE(scan("?").empty());
}

TEST_F(Scan, FilesOfAFolderComeBeforeItsSubFoldersEachWalkedToItsEnd) {
    for (std::string sub : {"a", "b"}) {
        file(sub + "/x.txt");
        file(sub + "/deep/y.txt");
    }
    // Created last and last by name, yet expected first, because a folder's own files come before
    // its sub-folders.
    std::string top = file("z.txt");
    auto found = scan("全");
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0], top);
    // Each sub-folder's files lie together, the folder's own before its sub-folder's.
    for (size_t i : {1u, 3u}) {
        // Cuts off the 5 characters of "x.txt" and keeps the separator.
        std::string sub = found[i].substr(0, found[i].size() - 5);  // ".../a/x.txt" -> ".../a/"
        EXPECT_EQ(found[i], sub + "x.txt");
        EXPECT_EQ(found[i + 1], sub + native("deep/y.txt"));
    }
}

TEST_F(Scan, StopsAt256FilesInWalkOrder) {
    std::string top = file("top.txt");
    // With the top file this makes 300, 44 more than the cap lets through.
    for (int i = 0; i < 299; ++i) file("sub/" + std::to_string(i) + ".txt");
    auto found = scan("全");
    EXPECT_EQ(found.size(), 256u);
    EXPECT_EQ(found[0], top);
}

TEST_F(Scan, NeverEntersDoneFoldersBelowTheCurrentFolder) {
    std::string task = file("260101_a.txt");
    file("済/2601/260101_b.txt");
    file("sub/済/260101_c.txt");
    file("sub/済/deeper/260101_d.txt");
    // Only the exact name marks a done folder; one that merely begins with it is walked as usual.
    std::string near_miss = file("済x/260101_e.txt");
    for (std::string filter : {"全", "失", "保"}) {
        auto found = scan(filter);
        for (const auto& p : found) EXPECT_EQ(p.find(native("/済/")), std::string::npos) << p;
    }
    EXPECT_EQ(sorted(scan("全")), sorted({task, near_miss}));
}

// The rule applies to folders below the starting one: the start may bear the name, but a folder of
// that name inside it is still passed over.
TEST_F(Scan, ACurrentFolderNamedDoneIsListed) {
    std::string own = file("済/260101_a.txt");
    file("済/済/260101_b.txt");
    EXPECT_EQ(scan_folder(tree / "済", "全", TODAY), std::vector<std::string>{own});
}

// Dates play no part under this filter: a file due in 2099 and an undated one are both listed.
// What counts is the folder directly above the file, so a sub-folder of a hold folder doesn't
// qualify, while a starting folder with that name does.
TEST_F(Scan, PendingFilterListsOnlyFilesDirectlyInPendingFolders) {
    std::string held = file("保留/991231_a.txt");
    std::string held_deeper = file("sub/保留/notes.txt");
    file("保留/sub/260101_b.txt");
    file("260101_c.txt");
    file("保留x/260101_d.txt");
    EXPECT_EQ(sorted(scan("保")), sorted({held, held_deeper}));
    EXPECT_EQ(scan_folder(tree / "保留", "保", TODAY), std::vector<std::string>{held});
}

TEST_F(Scan, LinksToFoldersAreNeitherWalkedNorListed) {
    std::string real = file("real/260101_a.txt");
    std::string target = file("260101_target.txt");
    if (!make_link(tree / "real", tree / "260101_folder_link") ||
        !make_link(target, tree / "260101_file_link")) {
        GTEST_SKIP() << "this system makes no symbolic links here";
    }
    // A link to a file is listed under its own path beside its target. The folder link has a dated
    // name too, but must not be taken for a file.
    EXPECT_EQ(sorted(scan("全")), sorted({real, target, tree / "260101_file_link"}));
}

TEST_F(Scan, AMissingFolderGivesNothing) {
    EXPECT_TRUE(scan_folder(tree / "gone", "全", TODAY).empty());
    EXPECT_TRUE(scan_folder("", "全", TODAY).empty());
}

#ifndef _WIN32  // Windows names are UTF-16
TEST_F(Scan, KeepsTheExactBytesOfNamesThatAreNotUtf8) {
    // The bytes 0xFF and 0x80 can't stand alone in UTF-8, so any conversion on the way would
    // change the path.
    std::string odd = file("26011\xff_\x80.txt");
    EXPECT_EQ(scan("全"), std::vector<std::string>{odd});
}
#endif

TEST_F(Scan, JoinsWithoutDoublingATrailingSeparator) {
    file("sub/x.txt");
    EXPECT_EQ(scan_folder(tree.path + NATIVE_SEPARATOR, "全", TODAY),
              std::vector<std::string>{tree.path + native("/sub/x.txt")});
}

#ifndef _WIN32
// Root lists every folder, so the folder is made unlistable for an unprivileged child.
TEST_F(Scan, AFolderThatCannotBeListedIsPassedOver) {
    std::string open_file = file("open/260101_a.txt");
    file("closed/260101_b.txt");
    std::string after = file("zz/260101_c.txt");
    // The unprivileged child must be able to enter the tree itself; only "closed" is kept to its
    // owner.
    ASSERT_EQ(chmod(tree.path.c_str(), 0755), 0);
    ASSERT_EQ(chmod((tree / "closed").c_str(), 0700), 0);
    // The paths come back as one text, each ended by a newline.
    auto found = test::run_unprivileged([this] {
        std::string out;
        for (const auto& p : scan("全")) out += p + "\n";
        return out;
    });
    if (!found) GTEST_SKIP() << "cannot switch to an unprivileged user to make a folder unlistable";
    std::vector<std::string> lines;
    // Takes one path per newline; empty output gives no lines, and the test then fails on the
    // comparison.
    for (size_t start = 0, end; (end = found->find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(found->substr(start, end - start));
    }
    EXPECT_EQ(sorted(lines), sorted({open_file, after}));
}
#endif

// A tree with the walk's every rule at the top, near it and deep below, wide enough to be
// shared out and uneven: the walks together find what one walk finds, each task once.
// Listings of a local disk that take long (large folders; under Wine every listing does) are
// no share: the walk starts no thread of its own for them.
TEST_F(Scan, SlowListingsOfALocalDiskStartNoThread) {
#ifdef _WIN32
    constexpr int FILES = 100;  // each slower than a share's round trip under Wine
#else
    constexpr int FILES = 3000;
#endif
    for (int i = 0; i < 6; ++i) {
        std::string folder = tree / ("big" + std::to_string(i));
        test::make_dirs(folder);
        for (int j = 0; j < FILES; ++j)
            test::write_file(folder + NATIVE_SEPARATOR + std::to_string(j), "");
    }
    const size_t threads = test::thread_count();
    size_t most = 0;
    size_t seen = 0;
    for_each_task(tree.path, "全", TODAY, [&](const std::string&) {
        if (++seen % 50 == 0) most = std::max(most, test::thread_count());
        return true;
    });
    EXPECT_EQ(seen, 6U * FILES);
    EXPECT_EQ(most, threads);
}

// A tree with the walk's every rule at the top, near it and deep below, wide enough to be
// shared out and uneven: the walks together find what one walk finds, each task once.
TEST_F(Scan, WalksThatShareATreeFindWhatOneWalkFinds) {
    file("260101_top.txt");
    file("保留/260101_held.txt");
    file("済/260101_done.txt");
    for (int i = 0; i < 40; ++i) {
        std::string sub = "p" + std::to_string(i) + "/";
        // Days 10 to 29 fall on both sides of today and of the seven-day limit, so the filters
        // select different files.
        file(sub + "2601" + std::to_string(10 + i % 20) + "_a.txt");
        file(sub + "notes.txt");
        if (i % 3 == 0) file(sub + "保留/991231_held.txt");
        if (i % 4 == 0) file(sub + "済/260101_done.txt");
        if (i % 5 == 0) file(sub + "deep/er/still/260113_b.txt");
    }
    // Puts 30 folders under a single branch, which makes the shares uneven.
    for (int i = 0; i < 30; ++i) file("one/big/" + std::to_string(i) + "/260114_c.txt");
    // Links, where the system makes them, are neither walked nor listed.
    make_link(tree / "p1", tree / "p1_link");
    // This link points to the folder that holds it, so following it would lead round the same
    // files again.
    make_link(tree / "p2", tree / native("p2/deep_link"));
    for (std::string filter : {"全", "失", "7", "保"}) {
        auto alone = sorted(test::walked_tasks(tree.path, filter, TODAY));
        // Without this, two empty lists would agree and prove nothing.
        ASSERT_FALSE(alone.empty()) << filter;
        for (size_t walks : {1, 2, 3, 8}) {
            auto shared = test::shared_walks_tasks(tree.path, filter, TODAY, walks);
            // Comparing whole lists also catches a task found by two walks, since it would appear
            // twice.
            EXPECT_EQ(shared, alone) << filter << " by " << walks << " walks";
        }
    }
    // Tasks and folders only at the top, and a top named as a hold folder.
    EXPECT_EQ(test::shared_walks_tasks(tree / "保留", "保", TODAY, 4),
              sorted(test::walked_tasks(tree / "保留", "保", TODAY)));
    // A file given as the top has nothing to walk and yields no tasks.
    EXPECT_EQ(test::shared_walks_tasks(tree / native("p0/notes.txt"), "全", TODAY, 4),
              std::vector<std::string>{});
    // An unknown filter is refused with false before any visit, so the null visit and the empty
    // contexts are never used.
    EXPECT_FALSE(for_each_task_shared(tree.path, "?", TODAY, nullptr, {}));
}

TEST_F(Scan, AVisitThatSaysStopEndsEveryWalkOfASharedTree) {
    // Eight sub-trees of 40 folders of 10 files; the first visit of all says stop.
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 40; ++j) {
            std::string folder = "p" + std::to_string(i) + "/" + std::to_string(j) + "/";
            for (int k = 0; k < 10; ++k) file(folder + std::to_string(k));
        }
    }
    std::atomic<int> visits = 0;
    // All four walks count into the same atomic, so exactly one visit sees the count 1.
    std::vector<void*> contexts(4, &visits);
    auto stop_at_first = [](void* context, const FoundTask&) {
        // False means stop: the first visit raises the count to 1 and gives false, later ones give
        // true.
        return ++*static_cast<std::atomic<int>*>(context) > 1;
    };
    for_each_task_shared(tree.path, "全", TODAY, stop_at_first, contexts);
    // A walk that is listing a folder when another says stop ends that folder first.
    EXPECT_LE(visits, 1 + 3 * 10);
}

TEST_F(Scan, AVisitThatThrowsInAnyWalkReachesTheCaller) {
    for (int i = 0; i < 64; ++i) file("p" + std::to_string(i) + "/260101_a.txt");
    std::vector<void*> contexts(4, nullptr);
    // Just one of the 64 tasks throws, so the exception comes from whichever walk happens to reach
    // p40. The contexts can be null because this visit ignores them.
    auto refuse_p40 = [](void*, const FoundTask& task) {
        if (task.path.find(native("/p40/")) != std::string::npos) throw std::runtime_error("p40");
        return true;
    };
    EXPECT_THROW(for_each_task_shared(tree.path, "全", TODAY, refuse_p40, contexts),
                 std::runtime_error);
}

}  // namespace
}  // namespace kelbrin
