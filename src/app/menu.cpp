/*
 * Turns a press of Execute into one operation: the press passes a one-second guard, then the text
 * shown in the operation box is matched against a table of fragments, and the function beside the
 * first match runs.
 */
#include "app/menu.h"

#include "app/boxes.h"
#include "app/dlog.h"
#include "journal/journal.h"
#include "operations/operations.h"
#include "platform/clock.h"
#include "tasks/refresh.h"

namespace kelbrin {

double last_click = 0;

namespace {

struct Fragment {
    std::string_view text;
    Operation operation;
};

// Tested in this order; each fragment occurs in exactly one menu entry.
constexpr Fragment FRAGMENTS[] = {
    {"開", on_click_exec},
    {"済", on_click_done},
    {"保", on_click_pending},
    {"コピー", on_click_copy},
    {"移動", on_click_move},
    {"回覧", on_click_kairanLC},
    {"パス", on_click_get_path},
    {"ファイル名", on_click_get_fname},
    {"フォルダ名", on_click_get_dname},
    {"ｼｮｰﾄｶｯﾄ", on_click_crshct},
    {"更新", update_optionmenu},
    {"ログ", on_click_log},
};

}  // namespace

bool press_accepted(double last_accepted, double now) {
    return last_accepted == 0 || now - last_accepted >= 1;
}

Operation operation_for(std::string_view shown) {
    for (const auto& fragment : FRAGMENTS) {
        if (shown.find(fragment.text) != std::string_view::npos) return fragment.operation;
    }
    return nullptr;
}

void press_execute(double now) {
    if (!press_accepted(last_click, now)) return;
    // Set before the operation runs, so a press whose operation fails still counts, while a
    // refused press leaves the time alone: after a press at 10.0, one at 10.6 is refused and one
    // at 11.0 runs.
    last_click = now;
    logging_failures([&] {
        if (Operation operation = operation_for(box_get(dp7))) operation();
    });
}

void on_click() {
    press_execute(monotonic_seconds());
}

}  // namespace kelbrin
