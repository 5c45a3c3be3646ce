#include "operations/copy_move.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/dlog.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

using test::journal_entries;
using test::log_messages;
using test::read_file;

// A file that appears at the chosen path after the existence test and before the act is never
// replaced: the act is called directly with the target already there.
TEST(PlaceTask, AFileThatAppearedAtTheChosenPathIsLeftUntouched) {
    test::TempDir home;
    test::isolate_user_folders(home / "user");
    dlog_restart();
    for (Placement how : {Placement::copy, Placement::move}) {
        SCOPED_TRACE(how == Placement::copy ? "copy" : "move");
        std::string task = home / "260101_task.txt";
        std::string chosen = home / "appeared.txt";
        test::write_file(task, "task");
        test::write_file(chosen, "someone else's");
        size_t lines = log_messages().size();

        place_task(how, task, chosen);

        EXPECT_EQ(read_file(task), "task");
        EXPECT_EQ(read_file(chosen), "someone else's");
        auto messages = log_messages();
        ASSERT_EQ(messages.size(), lines + 1);
        EXPECT_EQ(messages.back().rfind("e, File exists: ", 0), 0u) << messages.back();
        EXPECT_NE(messages.back().find("'" + chosen + "'"), std::string::npos);
        EXPECT_TRUE(journal_entries().empty());
    }
}

// A FIFO would hold the copy up forever, /dev/zero fill the disk: both are refused before anything
// is created, also for a move to another file system (/dev/shm where there is one).
TEST(PlaceTask, AFifoOrDeviceIsRefusedAndNothingIsCreated) {
    test::TempDir home;
    test::isolate_user_folders(home / "user");
    dlog_restart();
    test::TempDir other(
        test::TempDir::Under{std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : home.path});
    struct {
        const char* kind;
        Placement how;
        bool (*make)(const std::string& task);
    } cases[] = {
        {"FIFO copied", Placement::copy,
         [](const std::string& t) { return mkfifo(t.c_str(), 0600) == 0; }},
        {"FIFO moved", Placement::move,
         [](const std::string& t) { return mkfifo(t.c_str(), 0600) == 0; }},
        {"link to /dev/zero copied", Placement::copy,
         [](const std::string& t) { return symlink("/dev/zero", t.c_str()) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string task = home / "260101_special", chosen = other / "chosen";
        std::filesystem::remove(task);
        ASSERT_TRUE(c.make(task));
        size_t lines = log_messages().size();

        place_task(c.how, task, chosen);

        EXPECT_TRUE(test::exists(task));
        EXPECT_FALSE(test::exists(chosen));
        auto messages = log_messages();
        ASSERT_EQ(messages.size(), lines + 1);
        EXPECT_EQ(messages.back(), "e, Not a regular file: '" + task + "'");
        EXPECT_TRUE(journal_entries().empty());
    }
}

}  // namespace
}  // namespace kelbrin
