#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/boxes.h"
#include "app/main_window.h"
#include "settings/record.h"
#include "settings/store.h"
#include "settings/store_window.h"
#include "support/gui_support.h"
#ifndef _WIN32
#include "support/slowfs_mount.h"
#endif
#include "tasks/refresh.h"

namespace kelbrin::test {
namespace {

const std::string NOT_UTF8 = "\xff";
const std::string REPLACEMENT = "\xEF\xBF\xBD";

// Three registered folders a, b and c under the work folder, each with one task of its own.
class TaskList : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        for (std::string name : {"a", "b", "c"}) {
            std::string folder = work + "/" + name;
            make_dirs(folder);
            write_file(folder + "/000101_" + name + ".txt", "");
        }
        a = native(work + "/a");
        b = native(work + "/b");
        c = native(work + "/c");
    }

    // A stored value as the program writes it: 32 slots, current, destination, label.
    static std::string record(std::vector<std::string> slots, const std::string& current,
                              const std::string& destination, const std::string& label) {
        slots.resize(32);
        slots.insert(slots.end(), {current, destination, label});
        return join_settings(slots);
    }

    // No failure reached the log, and no window but the main one exists.
    void expect_quiet() {
        for (const auto& line : log_messages()) EXPECT_NE(line.rfind("e, ", 0), 0u) << line;
        EXPECT_EQ(tcl("winfo children ."), ".f");
    }

    std::string a, b, c;
};

TEST_F(TaskList, TheStoredRecordChoosesBothBoxesAndTheLabel) {
    store_settings(record({a, b, c}, b, c, "課 label"));
    start();
    EXPECT_EQ(box_values(dpf), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(box_values(dpf2), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(box_current(dpf), 1);
    EXPECT_EQ(box_current(dpf2), 2);
    EXPECT_EQ(box_values(dp6), std::vector<std::string>{"000101_b.txt"});
    EXPECT_EQ(box_get(dp6), "000101_b.txt");
    EXPECT_EQ(selected_task(), native(b + "/000101_b.txt"));
    EXPECT_EQ(entry_text(), "課 label");
    auto log = log_messages();
    EXPECT_EQ(log.at(1), "-, get_reg, " + written_form(split_settings(stored_settings())));
    EXPECT_EQ(log.at(2), "-, update");
    expect_quiet();
}

TEST_F(TaskList, AStoredFolderThatIsNotRegisteredGivesTheFirst) {
    store_settings(record({a, b, c}, work + "/gone", "", ""));
    start();
    EXPECT_EQ(box_get(dpf), a);
    EXPECT_EQ(box_get(dpf2), a);
    EXPECT_EQ(selected_task(), native(a + "/000101_a.txt"));
}

TEST_F(TaskList, APickedFolderStaysChosenAcrossRefreshes) {
    store_settings(record({a, b, c}, a, a, ""));
    start();
    pick(dpf, 2);
    EXPECT_EQ(selected_task(), native(c + "/000101_c.txt"));
    pick(dpf2, 1);  // choosing a destination neither refreshes nor saves
    pick_text(dp4, "失");
    EXPECT_EQ(box_current(dpf), 2);
    EXPECT_EQ(box_current(dpf2), 1);
    EXPECT_EQ(selected_task(), native(c + "/000101_c.txt"));
    EXPECT_EQ(box_get(dp7), "開く");
    EXPECT_EQ(stored_settings(), record({a, b, c}, a, a, ""));
}

TEST_F(TaskList, SlotsStoredOutOfOrderAreReformedAtLoad) {
    store_settings(record({"", c, "", a, b}, c, "", ""));
    start();
    EXPECT_EQ(std::vector<std::string>(fpath.begin(), fpath.begin() + 4),
              (std::vector<std::string>{a, b, c, ""}));
    EXPECT_EQ(box_values(dpf), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(box_current(dpf), 2);
    EXPECT_EQ(selected_task(), native(c + "/000101_c.txt"));
}

// Long folder paths that differ only in the middle are fitted to the same text.
TEST_F(TaskList, FoldersWithTheSameFittedTextKeepTheirOwnPosition) {
    std::string first = native(work + "/" + std::string(40, 'p') + "1" + std::string(70, 'q'));
    std::string second = native(work + "/" + std::string(40, 'p') + "2" + std::string(70, 'q'));
    for (const auto& folder : {first, second}) make_dirs(folder);
    write_file(first + "/000101_first.txt", "");
    write_file(second + "/000101_second.txt", "");
    store_settings(record({first, second}, second, second, ""));
    start();
    ASSERT_EQ(box_values(dpf)[0], box_values(dpf)[1]);
    EXPECT_EQ(box_current(dpf), 1);
    EXPECT_EQ(box_current(dpf2), 1);
    EXPECT_EQ(selected_task(), native(second + "/000101_second.txt"));
    pick(dpf, 0);
    EXPECT_EQ(selected_task(), native(first + "/000101_first.txt"));
    pick_text(dp4, "全");
    EXPECT_EQ(selected_task(), native(first + "/000101_first.txt"));
}

TEST_F(TaskList, TaskEntriesAreSortedRelativeAndFitted) {
    std::string long_name = "000102_" + std::string(100, 'x') + ".txt";
    for (const std::string& name :
         std::vector<std::string>{"sub/000103_s.txt", "Notes.txt", long_name, "済/000101_done.txt",
                                  "sub/済/000101_done.txt"}) {
        make_dirs((a + "/" + name).substr(0, (a + "/" + name).rfind('/')));
        write_file(a + "/" + name, "");
    }
    store_settings(record({a}, a, a, ""));
    start();
    std::string fitted_long =
        long_name.substr(0, 16) + " ..略.. " + long_name.substr(long_name.size() - 64);
    EXPECT_EQ(box_values(dp6), (std::vector<std::string>{"000101_a.txt", fitted_long, "Notes.txt",
                                                         native("sub/000103_s.txt")}));
    EXPECT_EQ(paths, (std::vector<std::string>{
                         native(a + "/000101_a.txt"), native(a + "/" + long_name),
                         native(a + "/Notes.txt"), native(a + "/sub/000103_s.txt")}));
    EXPECT_EQ(box_get(dp6), "000101_a.txt");
    pick(dp6, 3);
    EXPECT_EQ(selected_task(), native(a + "/sub/000103_s.txt"));
    pick_text(dp4, "失");  // the refresh selects the first task again; undated files leave
    EXPECT_EQ(box_values(dp6),
              (std::vector<std::string>{"000101_a.txt", fitted_long, native("sub/000103_s.txt")}));
    EXPECT_EQ(selected_task(), native(a + "/000101_a.txt"));
    pick_text(dp4, "保");
    EXPECT_TRUE(box_values(dp6).empty());
    EXPECT_EQ(box_get(dp6), "");
    EXPECT_EQ(selected_task(), std::nullopt);
}

#ifndef _WIN32
// Names that are not UTF-8 exist on POSIX only: Windows names are UTF-16.
TEST_F(TaskList, NamesThatAreNotUtf8AreShownReplacedAndKeptExact) {
    std::string odd = a + "/000102_" + NOT_UTF8 + ".txt";
    write_file(odd, "");
    store_settings(record({a}, a, a, ""));
    start();
    EXPECT_EQ(box_values(dp6),
              (std::vector<std::string>{"000101_a.txt", "000102_" + REPLACEMENT + ".txt"}));
    pick(dp6, 1);
    EXPECT_EQ(selected_task(), odd);
    expect_quiet();
}
#endif

TEST_F(TaskList, AMissingCurrentFolderGivesAnEmptyTaskBox) {
    std::string gone = work + "/gone";
    store_settings(record({a, gone}, gone, "", ""));
    start();
    EXPECT_EQ(box_get(dpf), gone);
    EXPECT_TRUE(box_values(dp6).empty());
    EXPECT_EQ(selected_task(), std::nullopt);
    expect_quiet();
}

// A current folder that holds nothing at all, as the empty mount point of a share whose client
// has ended: an empty box, and a line that says so; a folder whose files the filter leaves out
// gives none.
TEST_F(TaskList, AnEmptyCurrentFolderSaysSoInTheLog) {
    auto empty_lines = [] {
        auto lines = log_messages();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("w, folder holds nothing, is its share mounted?, ");
        });
    };
    std::string empty = work + "/empty";
    make_dirs(empty);
    store_settings(record({a, empty}, empty, "", ""));
    start();
    EXPECT_TRUE(box_values(dp6).empty());
    auto lines = log_messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "w, folder holds nothing, is its share mounted?, " + empty),
              lines.end());

    store_settings(record({a, empty}, a, "", ""));
    start();
    const auto before = empty_lines();
    box_set(dp4, "保");
    update_optionmenu();
    EXPECT_TRUE(box_values(dp6).empty());
    EXPECT_EQ(empty_lines(), before);
}

#ifndef _WIN32
// A share that fails two folders with I/O errors: the refresh lists what it could and writes
// one line for the lot, naming the folder that failed first.
TEST_F(TaskList, AShareThatFailsMidWalkWritesOneLinePerRefresh) {
    for (std::string name : {"x", "y"}) {
        make_dirs(work + "/a/" + name);
        write_file(work + "/a/" + name + "/000101_" + name + ".txt", "");
    }
    SlowFsMount share(work + "/a", {"--fail", "/x:EIO", "--fail", "/y:EIO"});
    if (share.path.empty()) GTEST_SKIP() << share.error;
    store_settings(record({share.path}, share.path, "", ""));
    auto failure_lines = [] {
        std::vector<std::string> lines;
        for (const auto& line : log_messages()) {
            if (line.starts_with("e, can't list, ")) lines.push_back(line);
        }
        return lines;
    };
    start();
    EXPECT_EQ(box_values(dp6), std::vector<std::string>{"000101_a.txt"});
    auto lines = failure_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0] == "e, can't list, " + share.path + "/x, Input/output error" ||
                lines[0] == "e, can't list, " + share.path + "/y, Input/output error")
        << lines[0];
    update_optionmenu();
    EXPECT_EQ(failure_lines().size(), 2u);
}

// The window shows the busy cursor while a scan takes long enough to notice (a share with 50 ms
// per request), and only then: a local refresh leaves it alone. Seen from Tk's own `update`,
// the one command the refresh runs while the scan goes on.
TEST_F(TaskList, TheBusyCursorShowsOnlyWhileASlowScanRuns) {
    for (std::string name : {"x", "y", "z"}) make_dirs(work + "/a/" + name);
    SlowFsMount share(work + "/a", {"--delay-us", "50000"});
    if (share.path.empty()) GTEST_SKIP() << share.error;
    store_settings(record({a, share.path}, a, "", ""));
    start();
    tcl("rename update ::kelbrin_update");
    tcl("proc update args {lappend ::busy_seen [tk busy status .]; ::kelbrin_update {*}$args}");
    tcl("set ::busy_seen {}");
    update_optionmenu();
    EXPECT_EQ(tcl("set ::busy_seen"), "");
    // The share is the folder that is not current; the box orders the two by their paths.
    box_set_current(dpf, 1 - box_current(dpf));
    update_optionmenu();
    EXPECT_EQ(box_values(dp6), std::vector<std::string>{"000101_a.txt"});
    EXPECT_EQ(tcl("set ::busy_seen"), "1");
    EXPECT_EQ(tcl("tk busy status ."), "0");
}
#endif

TEST_F(TaskList, AValueOfFewerThan35FieldsStillStarts) {
    std::vector<std::string> fields = {a, b, c};
    fields.resize(33);
    fields[32] = b;  // no destination field, no label field
    store_settings(join_settings(fields));
    start();
    EXPECT_EQ(box_get(dpf), b);
    EXPECT_EQ(box_get(dpf2), a);
    EXPECT_EQ(entry_text(), "");
    expect_quiet();
}

// Fields after the label are read and never used: the label entry shows field 34 alone.
TEST_F(TaskList, FieldsPastTheLabelDoNotShowInIt) {
    store_settings(record({a}, a, a, "abc") + ",x,y");
    start();
    EXPECT_EQ(entry_text(), "abc");
}

// Under Wine the entry took seconds for ten thousand characters and minutes for a hundred
// thousand: a label longer than any file name shows its beginning, in whole characters, and
// goes back whole into the record until the user changes it.
TEST_F(TaskList, AHugeLabelShowsItsBeginningAndIsStoredBackWhole) {
    std::string label;
    for (int i = 0; i < 100000; ++i) label += "済";
    store_settings(record({a}, a, a, label));
    start();
    std::string shown;
    for (int i = 0; i < 341; ++i) shown += "済";  // 1023 bytes: the next character would cut
    EXPECT_EQ(entry_text(), shown);
    ASSERT_TRUE(save_settings());
    EXPECT_EQ(stored_settings(), record({a}, a, a, label));
    tcl(std::string(entry) + " insert end !");
    ASSERT_TRUE(save_settings());
    EXPECT_EQ(stored_settings(), record({a}, a, a, shown + "!"));
}

TEST_F(TaskList, AValueOf65FieldsKeepsTheRestInTheLastField) {
    std::string rest;
    for (int i = 0; i < 40; ++i) rest += ",m";
    store_settings(record({a, b}, b, a, "l") + rest);
    start();
    EXPECT_EQ(settings.size(), 65u);
    EXPECT_EQ(box_get(dpf), b);
    EXPECT_EQ(box_get(dpf2), a);
    EXPECT_EQ(entry_text(), "l");
    expect_quiet();
}

TEST_F(TaskList, AValueOfOneEmptyFieldStartsEmpty) {
    store_settings("");
    start();
    EXPECT_EQ(log_messages().at(1), "-, get_reg, ['']");
    for (const char* box : {dpf, dpf2, dp6}) EXPECT_EQ(box_get(box), "") << box;
    EXPECT_EQ(entry_text(), "");
    expect_quiet();
}

// on_close ends the process, so it runs in a death test's child, in this test's folders.
TEST_F(TaskList, ClosingSavesTheRecordAndEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    share_folders_with_death_test();
    store_settings(record({a, b, c}, a, a, "old"));
    start();
    pick(dpf, 2);
    pick(dpf2, 1);
    tcl(std::string(entry) + " delete 0 end");
    tcl(std::string(entry) + " insert 0 {new, label}");
    EXPECT_EXIT(on_close(), ::testing::ExitedWithCode(0), "");
    std::vector<std::string> saved(32);
    saved[0] = a;
    saved[1] = b;
    saved[2] = c;
    saved.insert(saved.end(), {c, b, "new, label"});
    EXPECT_EQ(stored_settings(), join_settings(saved));
    EXPECT_EQ(log_messages().back(), "-, set_reg, " + written_form(saved));
}

#ifndef _WIN32
// A file where the store's folder must go blocks the settings file; the registry has no such means.
TEST_F(TaskList, ClosingEndsAlsoWhenTheRecordCannotBeStored) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    share_folders_with_death_test();
    const std::string blocker = user + "/config/Ostvale";
    write_file(blocker, "a file where the store's folder must go");
    start();
    EXPECT_EXIT(on_close(), ::testing::ExitedWithCode(0), "");
    auto log = log_messages();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "-, set_reg, " + written_form(std::vector<std::string>(35)));
    EXPECT_EQ(log.back().rfind("e, ", 0), 0u) << log.back();
    EXPECT_EQ(read_file(blocker), "a file where the store's folder must go");
}
#endif

// The close request goes through the window manager's protocol handler, as a real one does;
// a save that throws (here: the label entry is gone) must not keep the window open.
TEST_F(TaskList, ClosingEndsWhateverTheSaveThrows) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    share_folders_with_death_test();
    start();
    tcl(std::string("destroy ") + entry);
    EXPECT_EXIT(tcl("eval [wm protocol . WM_DELETE_WINDOW]"), ::testing::ExitedWithCode(0), "");
    auto log = log_messages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), std::string("e, invalid command name \"") + entry + "\"");
    EXPECT_EQ(stored_settings(), "");
}

}  // namespace
}  // namespace kelbrin::test
