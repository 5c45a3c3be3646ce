#include "operations/copy_move.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kelbrin
