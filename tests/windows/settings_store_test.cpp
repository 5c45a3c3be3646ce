// The settings value in the registry, checked with Wine's own reg.exe.
#include <gtest/gtest.h>

#include "platform/settings_store.h"
#include "win_test_support.h"

namespace kelbrin {
namespace {

constexpr const char* KEY = "HKCU\\Software\\Ostvale\\Kelbrin";

void delete_key() {
    // The exit code is ignored on purpose, since reg fails when the key is not there. /f keeps it
    // from asking for confirmation.
    test::run(std::string("reg delete ") + KEY + " /f");
}

// Deleting before each test gives it a missing key to start from, even after a run that was broken
// off. The whole key goes, with whatever the current user had stored under it.
struct Registry : ::testing::Test {
    void SetUp() override { delete_key(); }
    void TearDown() override { delete_key(); }
};

TEST_F(Registry, ValueWrittenIsReadByRegQuery) {
    write_store_value("0,C:\\tasks\\a b,label");
    test::RunResult query = test::run(std::string("reg query ") + KEY + " /v value");
    ASSERT_EQ(query.exit_code, 0u) << query.output;
    EXPECT_NE(query.output.find("REG_SZ"), std::string::npos) << query.output;
    EXPECT_NE(query.output.find("0,C:\\tasks\\a b,label"), std::string::npos) << query.output;
}

TEST_F(Registry, ValueAddedByRegIsRead) {
    test::RunResult add =
        test::run(std::string("reg add ") + KEY + " /v value /t REG_SZ /d \"1,D:\\x,y\" /f");
    ASSERT_EQ(add.exit_code, 0u) << add.output;
    StoreRead read = read_store_value();
    EXPECT_EQ(read.status, StoreStatus::ok);
    EXPECT_EQ(read.text, "1,D:\\x,y");
}

TEST_F(Registry, JapaneseAndLongValuesRoundTrip) {
    std::string folders;
    // The 32 folders make 439 characters, or 823 bytes in UTF-8, so a reader with a short fixed
    // buffer or a mix-up of the two lengths would show.
    for (int i = 0; i < 32; ++i) folders += ",C:\\共有\\案件" + std::to_string(i) + "\\保留";
    write_store_value("3" + folders);
    StoreRead read = read_store_value();
    EXPECT_EQ(read.status, StoreStatus::ok);
    EXPECT_EQ(read.text, "3" + folders);
    write_store_value("");
    EXPECT_EQ(read_store_value().text, "");
}

TEST_F(Registry, MissingKeyOrValueIsFileNotFound) {
    EXPECT_EQ(read_store_value().status, StoreStatus::missing);
    EXPECT_EQ(read_store_value().text, "FileNotFoundError");
    // Another value creates the key without the one that is looked for, so the second half tests a
    // missing value and the first half a missing key.
    ASSERT_EQ(test::run(std::string("reg add ") + KEY + " /v other /d x /f").exit_code, 0u);
    EXPECT_EQ(read_store_value().status, StoreStatus::missing);
    EXPECT_EQ(read_store_value().text, "FileNotFoundError");
}

TEST_F(Registry, ValueOfAnotherTypeFailsAndStays) {
    ASSERT_EQ(test::run(std::string("reg add ") + KEY + " /v value /t REG_DWORD /d 7 /f").exit_code,
              0u);
    // A value of the wrong type is failed, not missing, so it can be told from a first start. The
    // query then shows that reading did not change it.
    EXPECT_EQ(read_store_value().status, StoreStatus::failed);
    test::RunResult query = test::run(std::string("reg query ") + KEY + " /v value");
    EXPECT_NE(query.output.find("REG_DWORD"), std::string::npos) << query.output;
}

}  // namespace
}  // namespace kelbrin
