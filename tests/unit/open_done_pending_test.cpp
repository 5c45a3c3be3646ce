/*
 * Checks where a finished or a pending task is filed, as pure path computation with no file
 * touched. Done files go into a year-and-month folder under 済, pending ones straight into 保留, both
 * beside the task.
 */
#include <gtest/gtest.h>

#include "operations/open_done_pending.h"

namespace kelbrin {
namespace {

// The day is set to 1 because a zeroed std::tm has day 0, which is not a day of the month.
std::tm month(int year, int month_number) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month_number - 1;
    t.tm_mday = 1;
    return t;
}

TEST(Filing, DoneFilesIntoTheMonthOfTheOperationBesideTheTask) {
    struct Case {
        const char* task;
        std::tm when;
        PathStyle style;
        const char* folder;
        const char* filed;
    } cases[] = {
        {"D:\\work\\260120_report.xlsx", month(2026, 1), PathStyle::windows, "D:\\work\\済\\2601",
         "D:\\work\\済\\2601\\260120_report.xlsx"},
        // The month is the operation's, not the due date's.
        {"D:\\work\\260120_report.xlsx", month(2026, 2), PathStyle::windows, "D:\\work\\済\\2602",
         "D:\\work\\済\\2602\\260120_report.xlsx"},
        {"D:\\260101.txt", month(2009, 12), PathStyle::windows, "D:\\済\\0912",
         "D:\\済\\0912\\260101.txt"},
        {"D:/a\\b/260101 x.txt", month(2100, 3), PathStyle::windows, "D:/a\\b\\済\\0003",
         "D:/a\\b\\済\\0003\\260101 x.txt"},
        {"/w/保留/260101.txt", month(2026, 10), PathStyle::posix, "/w/保留/済/2610",
         "/w/保留/済/2610/260101.txt"},
        {"/260101.txt", month(2026, 1), PathStyle::posix, "/済/2601", "/済/2601/260101.txt"},
    };
    // The folder name is two digits of year and two of month: December 2009 gives 0912 and March
    // 2100 gives 0003. Added separators follow the style, while those already in the path stay as
    // written, as in "D:/a\\b\\済".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task);
        Filing f = done_filing(c.task, c.when, c.style);
        EXPECT_EQ(f.folder, c.folder);
        EXPECT_EQ(f.path, c.filed);
    }
}

TEST(Filing, PendingFilesIntoThePendingFolderBesideTheTask) {
    EXPECT_EQ(pending_filing("D:\\work\\260120_report.xlsx", PathStyle::windows).path,
              "D:\\work\\保留\\260120_report.xlsx");
    // A task already inside 済 gets its 保留 folder there, not one level up.
    Filing f = pending_filing("/w/済/a b;c.txt", PathStyle::posix);
    EXPECT_EQ(f.folder, "/w/済/保留");
    EXPECT_EQ(f.path, "/w/済/保留/a b;c.txt");
}

}  // namespace
}  // namespace kelbrin
