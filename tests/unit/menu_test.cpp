/*
 * Checks the one-second guard against repeated presses and the link from each menu entry to its
 * operation. Both are called directly, without a window.
 */
#include "app/menu.h"

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "journal/journal.h"
#include "operations/operations.h"
#include "tasks/refresh.h"

namespace kelbrin {
namespace {

TEST(ExecuteGuard, IgnoresPressesWithinASecondOfTheLastAccepted) {
    struct Case {
        const char* name;
        double last_accepted;
        double now;
        bool runs;
    } cases[] = {
        {"first press", 0, 0.25, true},
        {"half a second later", 100, 100.5, false},
        {"at the same instant", 100, 100, false},
        {"exactly one second later", 100, 101, true},
        {"1.2 seconds later", 100, 101.2, true},
        {"just under a second", 100.25, 101.2490234375, false},
    };
    // A last time of 0 means nothing was accepted yet, so a press at 0.25 runs. Otherwise a full
    // second must have passed: 101 - 100 runs, while 101.2490234375 - 100.25 is 1/1024 short.
    // Those values are exact in binary, so rounding cannot blur the limit.
    for (const auto& c : cases) EXPECT_EQ(press_accepted(c.last_accepted, c.now), c.runs) << c.name;
}

TEST(OperationMenu, EachEntryRunsItsOwnOperation) {
    const Operation expected[] = {
        on_click_exec,     on_click_done,     on_click_pending,   nullptr,
        on_click_copy,     on_click_move,     on_click_kairanLC,  nullptr,
        on_click_crshct,   on_click_get_path, on_click_get_fname, on_click_get_dname,
        update_optionmenu, on_click_log,
    };
    const auto& menu = operation_menu();
    // Must stop the test on a mismatch, since the loop indexes expected by the menu's size. A
    // nullptr row is an entry that runs nothing.
    ASSERT_EQ(menu.size(), std::size(expected));
    for (size_t i = 0; i < menu.size(); ++i) {
        EXPECT_EQ(operation_for(menu[i]), expected[i]) << menu[i];
    }
}

TEST(OperationMenu, FragmentsAreComparedCharacterForCharacter) {
    EXPECT_EQ(operation_for("ショートカット"), nullptr);  // full-width: not the menu's entry
    EXPECT_EQ(operation_for(""), nullptr);
}

}  // namespace
}  // namespace kelbrin
