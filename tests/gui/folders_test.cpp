// Registering and removing folders with Browse, Add and Delete on the real window.
#include <algorithm>
#include <filesystem>

#include "app/boxes.h"
#include "platform/dirs.h"
#include "settings/folders.h"
#include "settings/record.h"
#include "settings/store.h"
#include "settings/store_window.h"
#include "support/gui_support.h"
#include "tasks/refresh.h"
#include "tk/tcl.h"

namespace kelbrin::test {
namespace {

std::string commas(int n) {
    return std::string(static_cast<size_t>(n), ',');
}

// The stored text for these registered folders, current and destination folders, and label.
std::string record(std::vector<std::string> folders, const std::string& current,
                   const std::string& destination, const std::string& label = "") {
    folders.resize(32);
    folders.insert(folders.end(), {current, destination, label});
    std::string out;
    for (size_t i = 0; i < folders.size(); ++i) out += (i ? "," : "") + folders[i];
    return out;
}

bool logged(const std::string& message) {
    auto lines = log_messages();
    return std::find(lines.begin(), lines.end(), message) != lines.end();
}

class FoldersTest : public GuiTest {
  protected:
    // The user browses to `folder` and presses Add.
    void browse_and_add(const std::string& folder) {
        replace_dialog("tk_chooseDirectory", folder);
        select_directory();
        on_click_add();
    }
    std::vector<std::string> registered() {
        std::vector<std::string> out;
        for (const auto& s : fpath) {
            if (!s.empty()) out.push_back(s);
        }
        return out;
    }
};

#ifndef _WIN32
// Bytes that are not UTF-8 are kept by the settings file only: the registry holds UTF-16.
// The entry shows a stray byte as a Latin-1 character; stored from the entry, the label would
// come back changed after every save.
TEST_F(FoldersTest, ALabelThatIsNotUtf8KeepsItsBytesUntilTheUserChangesIt) {
    const std::string folder = work + "/a";
    make_dirs(folder);
    const std::string label = "caf\xE9 \x8A";
    store_settings(record({folder}, folder, folder, label));
    start();

    ASSERT_TRUE(save_settings());
    EXPECT_EQ(stored_settings(), record({folder}, folder, folder, label));

    tk::call({entry, "insert", "end", "!"});
    ASSERT_TRUE(save_settings());
    EXPECT_EQ(stored_settings(), record({folder}, folder, folder, "caf\xC3\xA9 \xC2\x8A!"));
}
#endif

TEST_F(FoldersTest, AddPlacesTheFolderInCodePointOrderAndStoresIt) {
    store_settings(record({"/d/a", "/d/c"}, "/d/a", "/d/a"));
    start();
    browse_and_add("/d/b");
    EXPECT_EQ(registered(), (std::vector<std::string>{"/d/a", "/d/b", "/d/c"}));
    EXPECT_EQ(fpath.size(), 32u);
    // The box stood on the chosen folder (entry 0 of the Browse list): it is written as field 33.
    EXPECT_EQ(stored_settings(), record({"/d/a", "/d/b", "/d/c"}, "/d/a", "/d/b"));
    EXPECT_EQ(box_values(dpf2), (std::vector<std::string>{"/d/a", "/d/b", "/d/c"}));
    EXPECT_EQ(box_get(dpf2), "/d/b");
    EXPECT_TRUE(logged("-, try, add path, /d/b"));
}

TEST_F(FoldersTest, BrowseListsTheChosenFolderFirstWithoutRegisteringIt) {
    store_settings(record({"/d/c", "/d/a"}, "", ""));
    start();
    replace_dialog("tk_chooseDirectory", "/d/z");
    select_directory();
    EXPECT_EQ(box_values(dpf2), (std::vector<std::string>{"/d/z", "/d/a", "/d/c"}));
    EXPECT_EQ(box_get(dpf2), "/d/z");
    EXPECT_EQ(registered(), (std::vector<std::string>{"/d/a", "/d/c"}));
    replace_dialog("tk_chooseDirectory", "");
    select_directory();  // cancelled: nothing changes
    EXPECT_EQ(box_get(dpf2), "/d/z");
}

// Tk's own dialog goes back to the folder it showed last and, once that has gone, puts up a
// message box at every press: it is always given a folder to start in that is there.
TEST_F(FoldersTest, BrowseStartsInTheLastChosenFolderOrTheNearestOneAboveItThatIsThere) {
    start();
    std::string chosen = native(work + "/p/q/r");
    make_dirs(chosen);
    replace_dialog("tk_chooseDirectory", chosen);
    select_directory();  // the first press starts in the working folder
    EXPECT_EQ(dialog_calls("tk_chooseDirectory"),
              (std::vector<std::vector<std::string>>{{"-initialdir", current_dir()}}));
    tcl("unset ::test_dialog_calls(tk_chooseDirectory)");
    struct Case {
        std::string removed;
        std::string start;
    } cases[] = {
        {"", chosen},
        {chosen, native(work + "/p/q")},
        {native(work + "/p"), work},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        if (!c.removed.empty()) std::filesystem::remove_all(file_system_path(c.removed));
        replace_dialog("tk_chooseDirectory", "");  // the user cancels: the last choice stays
        select_directory();
        ASSERT_EQ(dialog_calls("tk_chooseDirectory").size(), 1u);
        EXPECT_EQ(dialog_calls("tk_chooseDirectory")[0],
                  (std::vector<std::string>{"-initialdir", c.start}));
        tcl("unset ::test_dialog_calls(tk_chooseDirectory)");
    }
}

TEST_F(FoldersTest, BrowsePositionsNameTheFolderShown) {
    store_settings(record({"/d/a", "/d/c"}, "", ""));
    start();
    replace_dialog("tk_chooseDirectory", "/d/z");
    select_directory();
    EXPECT_EQ(destination_folder(), "/d/z");
    pick(dpf2, 2);
    EXPECT_EQ(destination_folder(), "/d/c");
    on_click_del();  // removes the folder shown, not slot 2
    EXPECT_EQ(registered(), (std::vector<std::string>{"/d/a"}));
}

TEST_F(FoldersTest, DeleteOfTheUnregisteredChosenFolderDoesNothing) {
    store_settings(record({"/d/a"}, "", ""));
    start();
    std::string before = stored_settings();
    replace_dialog("tk_chooseDirectory", "/d/z");
    select_directory();
    on_click_del();
    EXPECT_EQ(registered(), (std::vector<std::string>{"/d/a"}));
    EXPECT_EQ(stored_settings(), before);
    EXPECT_FALSE(logged("-, try, del path, /d/z"));
}

TEST_F(FoldersTest, LeadingWhiteSpaceIsDroppedAndTrailingKept) {
    start();
    browse_and_add(" \t\u3000/d/b ");
    EXPECT_EQ(registered(), (std::vector<std::string>{"/d/b "}));
}

TEST_F(FoldersTest, DuplicateEmptyAndFittedEntriesAreNotRegistered) {
    std::string long_folder = "/d/" + std::string(80, 'x');
    store_settings(record({"/d/a", long_folder}, "", ""));
    start();
    std::string before = stored_settings();
    browse_and_add("/d/a");
    pick(dpf2, 1);  // shows the fitted entry of the long folder
    ASSERT_NE(box_get(dpf2), long_folder);
    on_click_add();
    EXPECT_EQ(registered(), (std::vector<std::string>{"/d/a", long_folder}));
    EXPECT_EQ(stored_settings(), before);
    // Another letter case or a trailing separator is another folder.
    browse_and_add("/D/a");
    browse_and_add("/d/a/");
    EXPECT_EQ(registered().size(), 4u);
}

TEST_F(FoldersTest, AFolderWithACommaIsRefusedWithAWarning) {
    start();
    browse_and_add("/d/a,b");
    EXPECT_TRUE(registered().empty());
    EXPECT_TRUE(logged("w, can't add path, a comma cannot be stored, /d/a,b"));
    EXPECT_EQ(stored_settings(), "");
}

TEST_F(FoldersTest, TheThirtyThirdAddIsRefused) {
    std::vector<std::string> folders;
    for (int i = 0; i < 32; ++i) folders.push_back("/d/" + std::to_string(100 + i));
    store_settings(record(folders, "", ""));
    start();
    std::string before = stored_settings();
    browse_and_add("/d/999");
    EXPECT_EQ(registered(), folders);
    EXPECT_EQ(stored_settings(), before);
    EXPECT_TRUE(logged("e, can't insert, " + written_form(folders)));
}

#ifndef _WIN32
// A folder where the settings file must go blocks it; the registry has no such means.
TEST_F(FoldersTest, AFailedSaveUndoesTheAdd) {
    start();
    // A folder where the stored value must go makes every write fail, also for root.
    make_dirs(user + "/config/Ostvale/Kelbrin/value/x");
    browse_and_add("/d/a");
    EXPECT_TRUE(registered().empty());
    EXPECT_TRUE(box_values(dpf2).empty());
    auto lines = log_messages();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("e, ", 0) == 0; }));
}
#endif

TEST_F(FoldersTest, DeletingTheOnlyFolderEmptiesEveryBox) {
    make_dirs(work + "/only");
    write_file(work + "/only/260101_a.txt", "");
    store_settings(record({work + "/only"}, work + "/only", work + "/only"));
    start();
    ASSERT_EQ(box_values(dp6).size(), 1u);
    on_click_del();
    EXPECT_TRUE(registered().empty());
    EXPECT_EQ(box_get(dpf), "");
    EXPECT_EQ(box_get(dpf2), "");
    EXPECT_TRUE(box_values(dp6).empty());
    EXPECT_EQ(stored_settings(), commas(34));
    EXPECT_TRUE(logged("-, do, del path, " + work + "/only, fpath, " + written_form(fpath)));
}

TEST_F(FoldersTest, DeletingTheShownFolderSelectsTheNextInBothBoxes) {
    for (auto n : {"a", "b", "c"}) make_dirs(work + "/" + n);
    write_file(work + "/c/260101_c.txt", "");
    std::vector<std::string> folders{work + "/a", work + "/b", work + "/c"};
    store_settings(record(folders, work + "/b", work + "/b"));
    start();
    on_click_del();
    EXPECT_EQ(box_get(dpf2), work + "/c");
    EXPECT_EQ(box_get(dpf), work + "/c");
    EXPECT_EQ(box_values(dp6), (std::vector<std::string>{"260101_c.txt"}));
    EXPECT_EQ(stored_settings(), record({work + "/a", work + "/c"}, work + "/c", work + "/c"));
}

TEST_F(FoldersTest, DeletingAnotherFolderKeepsTheFolderBoxOnItsFolder) {
    std::vector<std::string> folders{"/d/a", "/d/b", "/d/c"};
    store_settings(record(folders, "/d/c", "/d/a"));
    start();
    on_click_del();
    EXPECT_EQ(box_get(dpf), "/d/c");
    EXPECT_EQ(box_get(dpf2), "/d/b");
}

TEST_F(FoldersTest, AFilterChangeAfterBrowseReplacesTheBrowseList) {
    store_settings(record({"/d/a"}, "/d/a", "/d/a"));
    start();
    replace_dialog("tk_chooseDirectory", "/d/z");
    select_directory();
    pick_text(dp4, "失");
    EXPECT_EQ(box_values(dpf2), (std::vector<std::string>{"/d/a"}));
    EXPECT_EQ(box_get(dpf2), "/d/a");
    EXPECT_EQ(destination_folder(), "/d/a");
}

}  // namespace
}  // namespace kelbrin::test
