// Paths as they reach the W file functions: long-path forms for drive and UNC paths.
#include <gtest/gtest.h>

#include "platform/win/win_text.h"

namespace kelbrin {
namespace {

TEST(WinText, FilePathForms) {
    struct Case {
        const char* path;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"C:\\tasks\\260101_a.txt", L"\\\\?\\C:\\tasks\\260101_a.txt"},
        {"C:/tasks/済/x", L"\\\\?\\C:\\tasks\\済\\x"},
        {"\\\\server\\share\\a b", L"\\\\?\\UNC\\server\\share\\a b"},
        {"//server/share/a", L"\\\\?\\UNC\\server\\share\\a"},
        {"\\\\?\\C:\\already", L"\\\\?\\C:\\already"},
        {"relative\\name", L"relative\\name"},
        {"C:relative", L"C:relative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(win::file_path(c.path), c.expected);
    }
}

TEST(WinText, ErrorsMapToTheErrnoValuesCallersCompare) {
    EXPECT_EQ(win::errno_of(80), EEXIST);   // ERROR_FILE_EXISTS
    EXPECT_EQ(win::errno_of(183), EEXIST);  // ERROR_ALREADY_EXISTS
    EXPECT_EQ(win::errno_of(2), ENOENT);    // ERROR_FILE_NOT_FOUND
    EXPECT_EQ(win::errno_of(112), ENOSPC);  // ERROR_DISK_FULL
    EXPECT_EQ(win::errno_of(17), EXDEV);    // ERROR_NOT_SAME_DEVICE
}

}  // namespace
}  // namespace kelbrin
