/*
 * Compares two string builders with literal results: date_prefix_of joins three date boxes and a
 * label into a file name prefix, and shortcut_fields derives a shortcut's target and working
 * directory from a file path in either path style.
 */
#include "operations/circulation.h"

#include <gtest/gtest.h>

#include "operations/date_prefix.h"

namespace kelbrin {
namespace {

TEST(DatePrefix, PadsEachBoxToTwoDigitsAndAddsTheLabelAsTyped) {
    struct Case {
        const char *year, *month, *day, *label, *prefix;
    } cases[] = {
        {"26", "1", "20", "", "260120_"},
        {"26", "1", "20", "abc", "260120_abc_"},
        {"26", "12", "31", " 回覧 x ", "261231_ 回覧 x _"},
        {"", "2", "30", "", "000230_"},  // no calendar check
        {"2026", "1", "5", "", "20260105_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(date_prefix_of(c.year, c.month, c.day, c.label), c.prefix) << c.label;
    }
}

TEST(CirculationShortcut, TargetGetsNativeSeparatorsWorkingDirectoryKeepsThem) {
    ShortcutFields windows = shortcut_fields(R"(D:/tasks\sub\260110_a.txt)", PathStyle::windows);
    EXPECT_EQ(windows.target, R"(D:\tasks\sub\260110_a.txt)");
    EXPECT_EQ(windows.working_directory, R"(D:/tasks\sub)");
    // A file directly in the drive root keeps the root's backslash, since a bare D: means the
    // drive's current folder on Windows.
    ShortcutFields root = shortcut_fields(R"(D:\260110_a.txt)", PathStyle::windows);
    EXPECT_EQ(root.working_directory, R"(D:\)");
    // In a POSIX path a backslash is an ordinary name character, so it neither separates nor
    // changes.
    ShortcutFields posix = shortcut_fields(R"(/home/u/a\b/260110_a.txt)", PathStyle::posix);
    EXPECT_EQ(posix.target, R"(/home/u/a\b/260110_a.txt)");
    EXPECT_EQ(posix.working_directory, R"(/home/u/a\b)");
}

}  // namespace
}  // namespace kelbrin
