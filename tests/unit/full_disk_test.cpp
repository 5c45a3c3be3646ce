// The user's files on a disk that fills up: nothing written earlier is lost, the write that
// finds no room is dropped whole, and writing works again once there is room.
#include <gtest/gtest.h>

#include "app/dlog.h"
#include "journal/journal.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "settings/store.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

constexpr size_t PAGE = 4096;

class FullDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        if (disk.path.empty()) GTEST_SKIP() << "needs a tmpfs of its own: " << disk.error;
        test::isolate_user_folders(disk.path);
        dlog_restart();
    }
    test::SmallDisk disk{64 * 1024};
};

TEST_F(FullDisk, DiagnosticLineIsDroppedWholeAndUncounted) {
    // 997 earlier lines, sized so that the file's last page keeps 10 bytes free after "-, start".
    const std::string start_line_tail = ", -, start\r\n";
    const size_t start_line_size =
        std::string("26/01/05 07:08:09, 0000").size() + start_line_tail.size();
    std::string earlier;
    for (int i = 0; i < 996; ++i) earlier += "a\r\n";
    earlier += std::string(PAGE - 10 - start_line_size - earlier.size() - 2, 'b') + "\r\n";
    std::string log = disk.path + "/tmp/Kelbrin.log";
    test::write_file(log, earlier);
    dlog("-, start");
    const std::string before = test::read_file(log);
    ASSERT_EQ(before.size(), PAGE - 10);

    disk.fill();
    dlog("-, " + std::string(60, 'x'));  // needs a page more than the disk has
    EXPECT_EQ(test::read_file(log).size(), before.size()) << "a torn line stayed";

    disk.unfill();
    dlog("-, 999");
    dlog("-, 1000");
    EXPECT_FALSE(test::exists(dlog_old_path())) << "the dropped line was counted";
    dlog("-, 1001");
    ASSERT_TRUE(test::exists(dlog_old_path()));
    std::string old = test::read_file(dlog_old_path());
    EXPECT_TRUE(old.starts_with(before));
    EXPECT_EQ(count_lines(old), 1001u);
    EXPECT_TRUE(old.ends_with(", -, 1001\r\n"));
}

TEST_F(FullDisk, SettingsKeepTheLastWholeValue) {
    // The diagnostic log lies elsewhere here, so that the failure's line can be read.
    test::TempDir elsewhere;
    setenv("TMPDIR", elsewhere.path.c_str(), 1);
    const std::string stored = "/home/u/a" + std::string(34, ',') + "label";
    ASSERT_TRUE(write_settings_value(stored));
    const std::string folder = folder_part(store_value_path());

    disk.fill();
    EXPECT_FALSE(write_settings_value("/home/u/b" + std::string(34, ',')));
    EXPECT_EQ(read_store_value().text, stored);
    EXPECT_EQ(test::names_in(folder), std::vector<std::string>{"value"})
        << "a temporary file stayed";
    auto messages = test::log_messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.back().starts_with("e, No space left on device")) << messages.back();

    disk.unfill();
    EXPECT_TRUE(write_settings_value("/home/u/c"));
    EXPECT_EQ(read_store_value().text, "/home/u/c");
}

TEST_F(FullDisk, JournalKeepsItsEntriesAndTakesTheNextOne) {
    mlog("済\t/home/u/260101_a.txt\t/home/u/済/2601/260101_a.txt");
    mlog("開く\t/home/u/260102_b.txt");
    const std::string journal = *journal_path();
    const std::string before = test::read_file(journal);

    disk.fill();
    mlog("開く\t/home/u/260103_c.txt");
    EXPECT_EQ(test::read_file(journal), before);
    EXPECT_EQ(test::names_in(folder_part(journal)),
              (std::vector<std::string>{".lock", "Kelbrin.log"}));

    disk.unfill();
    mlog("開く\t/home/u/260104_d.txt");
    std::string after = test::read_file(journal);
    EXPECT_TRUE(after.starts_with(before));
    EXPECT_TRUE(after.ends_with(*cp932_encode("\t開く\t/home/u/260104_d.txt\r\n")));
}

}  // namespace
}  // namespace kelbrin
