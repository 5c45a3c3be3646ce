#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/boxes.h"
#include "app/main_window.h"
#include "app/program.h"
#include "platform/clock.h"
#include "support/gui_support.h"
#include "tasks/refresh.h"
#include "tk/tcl.h"

namespace kelbrin::test {
namespace {

// The window's own layout and behaviour, on the shared window fixture.
using MainWindow = GuiTest;

// One control as the window must hold it: its grid cell and options (-1/"" where none).
struct Cell {
    const char* widget;
    int row;
    int column;
    int span;
    std::string padx;
    std::string pady;
    // Tcl prints an empty value as {}, which the expected string allows for.
    std::string sticky;
    // In characters; 0 leaves a button at its natural width.
    int width;
    // For a box, the rows its drop-down list shows; a negative value skips the check.
    int height;
};

TEST_F(MainWindow, EveryControlSitsInItsCellWithItsSize) {
    start();
    const Cell cells[] = {
        {dpf, 0, 0, 1, "3", "3", "", 88, 8},
        {dp6, 0, 0, 4, "3", "0", "", 88, 16},
        {dp4, 1, 0, 1, "3", "3", "", 2, 11},
        {".f.op.spacer", 1, 1, 1, "0", "0", "ew", 56, -1},
        {dp7, 1, 2, 1, "3", "0", "", -1, 10},  // fitted to its entries, at least 7
        {exec_button, 1, 3, 1, "3", "0", "", 0, -1},
        {dp1, 0, 0, 1, "3", "3", "", 2, 5},
        {dp2, 0, 1, 1, "3", "0", "", 2, 5},
        {dp3, 0, 2, 1, "3", "0", "", 2, 5},
        {entry, 0, 3, 1, "3", "0", "", 32, -1},
        {".f.set.spacer", 0, 4, 1, "0", "0", "ew", 12, -1},
        {dpf2, 1, 0, 5, "3", "3", "", 64, 8},
        {browse_button, 1, 5, 1, "3", "0", "", 0, -1},
        {add_button, 1, 6, 1, "3", "0", "", 0, -1},
        {del_button, 1, 7, 1, "3", "0", "", 0, -1},
        {help_link, 0, 7, 1, "3", "0", "", 0, -1},
    };
    for (const auto& c : cells) {
        std::string w = c.widget;
        std::string expected = "-column " + std::to_string(c.column) + " -row " +
                               std::to_string(c.row) + " -columnspan " + std::to_string(c.span) +
                               " -rowspan 1 -ipadx 0 -ipady 0 -padx " + c.padx + " -pady " +
                               c.pady + " -sticky " + (c.sticky.empty() ? "{}" : c.sticky);
        std::string info = tcl("grid info " + w);
        EXPECT_EQ(info.substr(info.find(" -column")), " " + expected) << w;
        if (c.width >= 0) {
            EXPECT_EQ(tcl(w + " cget -width"), std::to_string(c.width)) << w;
        }
        if (c.height >= 0) {
            EXPECT_EQ(tcl(w + " cget -height"), std::to_string(c.height)) << w;
        }
    }
    EXPECT_EQ(tcl("grid slaves .f.set -row 0 -column 5"), "");
    EXPECT_EQ(tcl("grid slaves .f.set -row 0 -column 6"), "");
    for (const char* box : {dpf, dp6, dp4, dp7, dp1, dp2, dp3, dpf2}) {
        EXPECT_EQ(tcl(std::string(box) + " cget -state"), "readonly") << box;
        EXPECT_EQ(tcl(std::string("winfo class ") + box), "TCombobox") << box;
    }
}

TEST_F(MainWindow, FramesCaptionsMarginsAndColours) {
    start();
    EXPECT_EQ(tcl("pack info .f"),
              "-in . -anchor center -expand 1 -fill both -ipadx 0 -ipady 0 -padx 10 -pady 10 "
              "-side top");
    struct {
        const char* frame;
        const char* caption;
        const char* colour;
        const char* fill;
    } frames[] = {{".f.dir", "select directory", "#2F5D3A", "none"},
                  {".f.op", "select operation", "#D8BFD8", "none"},
                  {".f.set", "settings of directory", "#B09EB9", "x"}};
    for (const auto& f : frames) {
        std::string frame = f.frame;
        EXPECT_EQ(tcl("pack info " + frame), std::string("-in .f -anchor center -expand 0 -fill ") +
                                                 f.fill +
                                                 " -ipadx 0 -ipady 0 -padx 5 -pady 0 -side top");
        EXPECT_EQ(tcl(frame + " cget -text"), f.caption);
        EXPECT_EQ(tcl("ttk::style lookup [" + frame + " cget -style] -background"), f.colour);
    }
    EXPECT_EQ(tcl(".f.op.spacer cget -background"), "#D8BFD8");
    EXPECT_EQ(tcl(".f.set.spacer cget -background"), "#B09EB9");
    EXPECT_EQ(tcl(".f.op.spacer cget -text"), "");
    std::string help = help_link;
    EXPECT_EQ(tcl(help + " cget -text"), "HELP");
    EXPECT_EQ(tcl(help + " cget -foreground"), "blue");
    EXPECT_EQ(tcl(help + " cget -cursor"), "hand2");
    EXPECT_EQ(tcl(help + " cget -background"), "#B09EB9");
    EXPECT_EQ(tcl("bind " + help + " <Button-1>"), "::kelbrin::open_guide");
    EXPECT_EQ(tcl(std::string(exec_button) + " cget -text"), "実行");
    EXPECT_EQ(tcl(std::string(browse_button) + " cget -text"), "Browse");
    EXPECT_EQ(tcl(std::string(add_button) + " cget -text"), "追加");
    EXPECT_EQ(tcl(std::string(del_button) + " cget -text"), "削除");
}

TEST_F(MainWindow, FocusMovesThroughTheControlsInTheirOrder) {
    start();
    tcl("update");  // focus passes over unmapped controls; Windows maps them in the event loop
    const std::vector<std::string> order = {dpf,       dp6, dp4,   dp7,  exec_button,   dp1,
                                            dp2,       dp3, entry, dpf2, browse_button, add_button,
                                            del_button};
    std::string w = order.front();
    for (size_t i = 1; i <= order.size(); ++i) {
        w = tcl("tk_focusNext " + w);
        EXPECT_EQ(w, order[i % order.size()]);
    }
}

TEST_F(MainWindow, TitledAndNotResizable) {
    start();
    EXPECT_EQ(tcl("wm title ."), "Kelbrin - v1.05");
    EXPECT_EQ(tcl("wm resizable ."), "0 0");
    EXPECT_EQ(tcl("wm protocol . WM_DELETE_WINDOW"), "::kelbrin::on_close");
}

// A failure that Tcl cannot hand back to a caller (a command handler's exception, a background
// error) becomes one error line of the diagnostic log, and the window goes on.
TEST_F(MainWindow, FailuresInsideTheEventLoopGoToTheDiagnosticLog) {
    start();
    size_t before = log_messages().size();
    tcl("::kelbrin::drop_file");
    tcl("after idle {error {boom in the background}}; update");
    EXPECT_EQ(lines_since(before),
              (std::vector<std::string>{"e, wrong # args: should be \"::kelbrin::drop_file text\"",
                                        "e, boom in the background"}));
}

// While the program waits (a refresh on a share that stalls), the window is served what keeps
// it drawn and nothing that the user does: each kind of event, queued before the wait, is handled
// during it, only after it (what could run a script meanwhile), or never.
TEST_F(MainWindow, WhileWaitingOnlyTheWindowIsServed) {
    start();
    tcl(std::string("focus -force ") + entry + "; update");
    struct Kind {
        std::string widget, event, options, handled;
    };
    const std::vector<Kind> kinds = {
        {".f.op.spacer", "<Expose>", "", "during"},
        {".f.set", "<Configure>", "-width 300", "during"},
        {".f.op", "<<Later>>", "", "after"},
        {entry, "<KeyPress-a>", "", "never"},
        {del_button, "<ButtonPress-1>", "", "never"},
        {del_button, "<ButtonRelease-1>", "", "never"},
        {dp6, "<Motion>", "", "never"},
        {dp4, "<MouseWheel>", "-delta 120", "never"},
    };
    for (const Kind& kind : kinds) {
        tcl("bind " + kind.widget + " " + kind.event + " {+lappend ::seen " + kind.event + "}");
        tcl("event generate " + kind.widget + " " + kind.event + " " + kind.options +
            " -when tail");
    }
    tcl("set ::seen {}; after 200 {set ::waited 1}");
    tk::serve_window_until([&] { return tcl("info exists ::waited") == "1"; });
    const auto during = tk::split_list(tcl("set ::seen"));
    tcl("update");
    const auto all = tk::split_list(tcl("set ::seen"));
    auto in = [](const std::vector<std::string>& list, const std::string& event) {
        return std::find(list.begin(), list.end(), event) != list.end();
    };
    for (const Kind& kind : kinds) {
        const std::string handled = in(during, kind.event) ? "during"
                                    : in(all, kind.event)  ? "after"
                                                           : "never";
        EXPECT_EQ(handled, kind.handled) << kind.event;
    }
    EXPECT_FALSE(tk::waiting());
    EXPECT_EQ(entry_text(), "");
}

TEST_F(MainWindow, DateBoxesShowTodayAndTheYearsUpTo99) {
    std::tm before = local_now();
    start();
    std::tm after = local_now();
    // Start-up read the clock between the two readings: one of them is its date.
    bool matched = false;
    for (const std::tm& t : {before, after}) {
        int year = t.tm_year % 100;
        std::vector<std::string> years;
        for (int y = year; y <= 99; ++y) years.push_back(std::to_string(y));
        matched |= box_values(dp1) == years && box_get(dp1) == std::to_string(year) &&
                   box_get(dp2) == std::to_string(t.tm_mon + 1) &&
                   box_get(dp3) == std::to_string(t.tm_mday);
    }
    EXPECT_TRUE(matched) << box_get(dp1) << "/" << box_get(dp2) << "/" << box_get(dp3);
    EXPECT_EQ(box_values(dp2).size(), 12u);
    EXPECT_EQ(box_values(dp2).front(), "1");
    EXPECT_EQ(box_values(dp3).size(), 31u);
    EXPECT_EQ(box_values(dp3).back(), "31");
}

TEST_F(MainWindow, FilterAndOperationBoxesStartWithTheirLists) {
    start();
    EXPECT_EQ(box_values(dp4),
              (std::vector<std::string>{"失", "全", "保", "1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(box_get(dp4), "全");
    EXPECT_EQ(box_values(dp7),
              (std::vector<std::string>{"開く", "済", "保留", "----", "コピー", "移動", "回覧",
                                        "----", "ｼｮｰﾄｶｯﾄ", "フルパス", "ファイル名", "フォルダ名",
                                        "更新", "ログ"}));
    EXPECT_EQ(box_get(dp7), "開く");
}

TEST_F(MainWindow, AFirstRunLogsTheMissingSettingsAndStoresNothing) {
    start();
    auto log = log_messages();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "-, --- start");
    EXPECT_EQ(log[1], "w, FileNotFoundError");
    EXPECT_EQ(log[2], "-, update");
    EXPECT_EQ(entry_text(), "");
    for (const char* box : {dpf, dpf2, dp6}) {
        EXPECT_EQ(box_get(box), "") << box;
        EXPECT_TRUE(box_values(box).empty()) << box;
    }
    // The refresh does not save: nothing is stored before the window closes.
    EXPECT_EQ(stored_settings(), "");
    EXPECT_EQ(tcl("winfo children ."), ".f");
}

// A real wheel over each box: a closed box keeps its entry (before the fix one notch turned
// 260101_a.txt / 開く into 260102_b.txt / 済, and switched the folder and the filter with a
// refresh); the open list scrolls.
TEST_F(MainWindow, TheWheelLeavesClosedBoxesAloneAndScrollsAnOpenList) {
    std::string a = work + "/a", b = work + "/b";
    make_file(a + "/260101_a.txt");
    make_file(a + "/260102_b.txt");
    make_file(b + "/260103_c.txt");
    start_on_20_january_2026({native(a), native(b)}, native(a), native(a), "");
    size_t lines = log_messages().size();
    for (const char* box : {dpf, dp6, dp4, dp7, dp1, dp2, dp3, dpf2}) {
        SCOPED_TRACE(box);
        std::string shown = box_get(box);
        int position = box_current(box);
        ASSERT_LT(position + 1, static_cast<int>(box_values(box).size()));  // a next entry
        wheel_over(box, 1);
        EXPECT_EQ(box_get(box), shown);
        EXPECT_EQ(box_current(box), position);
    }
    EXPECT_EQ(lines_since(lines), std::vector<std::string>{});
    EXPECT_EQ(paths.front(), native(a + "/260101_a.txt"));

    // The year box lists 74 years in 5 rows.
    std::string list = std::string(dp1) + ".popdown.f.l";
    tcl(std::string("ttk::combobox::Post ") + dp1 + "; update");
    ASSERT_EQ(tcl("winfo ismapped " + list), "1");
    wheel_over(list, 2);
    EXPECT_GT(std::stod(tk::split_list(tcl(list + " yview"))[0]), 0.0);
    tcl(std::string("ttk::combobox::Unpost ") + dp1 + "; update");
    EXPECT_EQ(box_get(dp1), "26");
}

// The pixels of a box's text area on the screen: where the box draws its shown text.
int text_area_width(const std::string& box) {
    tk::eval("update");
    int height = std::stoi(tk::call({"winfo", "height", box}));
    int width = std::stoi(tk::call({"winfo", "width", box}));
    int pixels = 0;
    for (int x = 0; x < width; ++x) {
        std::string element =
            tk::call({box, "identify", "element", std::to_string(x), std::to_string(height / 2)});
        if (element.ends_with("textarea")) ++pixels;
    }
    return pixels;
}

// The boxes with a fixed list show each entry whole in the font that the system gives them
// (Windows' Japanese font is wider than a width of 7 average characters: 「ファイル名」 showed as
// 「ファイル」).
TEST_F(MainWindow, FixedListBoxesShowEveryEntryWhole) {
    start();
    EXPECT_GE(std::stoi(tcl(std::string(dp7) + " cget -width")), 7);
    for (const char* box : {dp4, dp7, dp1, dp2, dp3}) {
        int area = text_area_width(box);
        std::string font = tcl(std::string(box) + " cget -font");
        if (font.empty()) font = "TkTextFont";
        for (const auto& text : box_values(box)) {
            int needed = std::stoi(tk::call({"font", "measure", font, text}));
            EXPECT_LE(needed, area) << box << " " << text << " in " << tcl("font actual " + font);
        }
    }
}

// The arrows of the boxes grow with the text at a higher resolution (this test runs again at
// 144 DPI): each is drawn at least a third as wide as a line of the box's text is high. At 144
// DPI Tk's own theme kept its 96-DPI arrows, less than that (7 pixels beside 24-pixel lines).
TEST_F(MainWindow, BoxArrowsScaleWithTheText) {
    start();
    for (const char* box : {dpf, dp6, dp4, dp7, dp1, dp2, dp3, dpf2}) {
        std::string font = tcl(std::string(box) + " cget -font");
        if (font.empty()) font = "TkTextFont";
        int line = std::stoi(tk::call({"font", "metrics", font, "-linespace"}));
        int arrow = arrow_glyph_width(box);
        EXPECT_GE(3 * arrow, line) << box << ": " << arrow << " pixels at "
                                   << tcl("winfo pixels . 1i") << " pixels an inch";
    }
}

}  // namespace
}  // namespace kelbrin::test
