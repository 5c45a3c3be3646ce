/*
 * Checks on plain texts that relative_entry cuts the current folder and the separator after it off
 * a path, in both path styles.
 */
#include "tasks/task_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace kelbrin {
namespace {

constexpr PathStyle WIN = PathStyle::windows;
constexpr PathStyle POSIX = PathStyle::posix;

TEST(RelativeEntry, IsThePartBelowTheCurrentFolder) {
    struct {
        PathStyle style;
        std::string folder;
        std::string path;
        std::string entry;
    } cases[] = {
        {WIN, "D:\\tasks", "D:\\tasks\\260101_a.txt", "260101_a.txt"},
        {WIN, "D:/tasks", "D:/tasks\\sub\\x", "sub\\x"},
        {WIN, "D:\\", "D:\\sub\\x", "sub\\x"},  // a drive root: no character lost
        {WIN, "D:/", "D:/x", "x"},
        {POSIX, "/home/u/tasks", "/home/u/tasks/sub/x", "sub/x"},
        {POSIX, "/", "/sub/x", "sub/x"},
        {POSIX, "/home/u/tasks/", "/home/u/tasks/x", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(relative_entry(c.path, c.folder, c.style), c.entry) << c.path;
    }
}

}  // namespace
}  // namespace kelbrin
