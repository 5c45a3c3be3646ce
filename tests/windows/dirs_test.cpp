// The user's folders on Windows: the temporary folder as the system gives it, the local
// application-data folder from the environment.
#include "platform/dirs.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "platform/win/win_text.h"

namespace kelbrin {
namespace {

TEST(Folders, TempFolderAndLocalAppData) {
    wchar_t temp[MAX_PATH + 1];
    std::wstring expected(temp, GetTempPathW(MAX_PATH + 1, temp));
    expected.pop_back();
    EXPECT_EQ(user_temp_dir(), win::narrow(expected));

    ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\users\\x\\データ"));
    EXPECT_EQ(user_data_dir(), "C:\\users\\x\\データ");
    ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr));
    EXPECT_EQ(user_data_dir(), std::nullopt);
}

}  // namespace
}  // namespace kelbrin
