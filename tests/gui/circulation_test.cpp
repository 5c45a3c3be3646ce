/*
 * Drives on_click_kairanLC through the real window, with Tcl's tk_getSaveFile replaced by a
 * procedure that records its arguments and returns a prepared path. The click turns a task into a
 * shortcut in `dest`, or copies it when the task is itself a shortcut file, and the tests then
 * read back the result, the journal's end and the log. The tasks are written before the window
 * opens, and the dialog's answer is set before each click. Refused and cancelled clicks are
 * checked by what must be absent: no new file and no 回覧 entry.
 */
#include <filesystem>

#include "app/boxes.h"
#include "operations/operations.h"
#include "platform/codepage.h"
#include "platform/shell_link.h"
#include "support/gui_support.h"
#include "tk/tcl.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace kelbrin {
namespace {

using test::exists;
using test::log_messages;
using test::native;
using test::read_file;
using test::write_file;

class Circulation : public test::GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        tasks = native(work + "/tasks");
        dest = native(work + "/dest");
        test::make_dirs(tasks);
        test::make_dirs(dest);
    }

    // The window over `tasks` with `dest` as destination folder and the date boxes at 26/1/20.
    void open_window(const std::string& label = "") {
        start_on_20_january_2026({dest, tasks}, tasks, dest, label);
    }

    // The save dialog, as the user answers it; it keeps the words it was opened with.
    void answer_dialog(const std::string& answer) {
        // Dropping the earlier recording makes an empty dialog_args() after the click mean that
        // this click opened no dialog.
        tcl("unset -nocomplain ::dialog_args");
        // The answer passes through Tcl's `list`, so a path with spaces, or an empty one, stays a
        // single word when the procedure body runs.
        tk::call({"proc", "tk_getSaveFile", "args",
                  "set ::dialog_args $args; return " + tk::call({"list", answer})});
    }
    std::string dialog_args() {
        return tcl("if {[info exists ::dialog_args]} {set ::dialog_args}");
    }
    // The expected arguments are also built by Tcl's `list`, so names that need quoting compare
    // equal to the recorded string.
    std::string opened_with(const std::string& name) {
        return tk::call({"list", "-initialdir", dest, "-initialfile", name});
    }

    // The journal's text ("" while there is none).
    std::string journal() {
        std::string path = test::journal_file();
        // A journal that does not decode becomes a word that no expected entry ends with, and the
        // failure message shows it.
        return exists(path) ? cp932_decode(read_file(path)).value_or("undecodable") : "";
    }
    // A circulation is journaled as its last entry; a failure never leaves one.
    void expect_journal_entry(const std::string& task, const std::string& chosen) {
        // The time stamp is left out of the comparison. The leading tab and the closing CR LF make
        // sure that the whole last entry matches, not part of a longer one.
        EXPECT_TRUE(journal().ends_with("\t回覧\t" + task + "\t" + chosen + "\r\n")) << journal();
    }

    std::vector<std::filesystem::path> dest_names() {
        std::vector<std::filesystem::path> names;
        for (const auto& e : std::filesystem::directory_iterator(test::file_system_path(dest))) {
            // Kept as paths, since turning a name into a narrow string can fail on Windows for
            // characters its code page lacks.
            names.push_back(e.path().filename());
        }
        return names;
    }

    std::string tasks;
    std::string dest;
};

ShellLink read_link(const std::string& path) {
    return parse_shell_link(read_file(path));
}

TEST_F(Circulation, MakesADatePrefixedShortcutToTheTask) {
    std::string task = native(tasks + "/260110_report.xlsx");
    write_file(task, "report");
    open_window();
    // Counted after the window is open, so that lines logged by the start do not matter.
    size_t log_lines = log_messages().size();
    // The task's own date stays: 260120_ goes in front of 260110_report.xlsx and .lnk goes behind
    // its extension.
    std::string chosen = native(dest + "/260120_260110_report.xlsx.lnk");
    answer_dialog(chosen);
    on_click_kairanLC();
    EXPECT_EQ(dialog_args(), opened_with("260120_260110_report.xlsx.lnk"));
    ShellLink link = read_link(chosen);
    EXPECT_EQ(link_target(link, LINK_ANSI_CODEPAGE, dest), task);
    EXPECT_EQ(link_string(link, LinkString::working_dir, LINK_ANSI_CODEPAGE), tasks);
    EXPECT_EQ(log_messages().size(), log_lines);  // no line on success, no refresh
    expect_journal_entry(task, chosen);

    // The typed text lands between the date and the task's name: 260120_ + abc_ +
    // 260110_report.xlsx + .lnk. The empty answer cancels, so this second click only shows the
    // offered name.
    tk::call({entry, "insert", "0", "abc"});
    answer_dialog("");
    on_click_kairanLC();
    EXPECT_EQ(dialog_args(), opened_with("260120_abc_260110_report.xlsx.lnk"));
}

#ifndef _WIN32
// Modes and set file times are POSIX means here.
TEST_F(Circulation, CopiesAShortcutItemWithItsContentAndModeUnderAnyName) {
    // The upper-case extension must still count as a shortcut: the item is copied, and the offered
    // name gets no second .lnk.
    std::string item = tasks + "/260110_plan.LNK";
    ShortcutObject original = CreateShortCut(item);
    original.set_target_path("/docs/plan.pdf");
    original.save();
    // A time in 2001, so that a copy which took over the item's time would fail the st_mtime check
    // below.
    struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, item.c_str(), old_times, 0), 0);
    ASSERT_EQ(chmod(item.c_str(), 0444), 0);
    open_window();
    // A copy may have any name, while a newly written shortcut is refused unless it ends in .lnk.
    std::string chosen = dest + "/plan copy";
    answer_dialog(chosen);
    on_click_kairanLC();
    EXPECT_EQ(dialog_args(), opened_with("260120_260110_plan.LNK"));
    EXPECT_EQ(read_file(chosen), read_file(item));
    struct stat st {};
    ASSERT_EQ(stat(chosen.c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_GT(st.st_mtime, 1000000000);
    expect_journal_entry(item, chosen);
}
#endif

// Both tasks are files while the window opens, so they are listed; then one disappears and the
// other becomes a folder, which leaves the list out of date when the click comes.
TEST_F(Circulation, LinksATaskThatIsNoLongerAFile) {
    std::string gone = native(tasks + "/260110_gone.lnk");
    std::string folder = native(tasks + "/260111_now_a_folder.txt");
    write_file(gone, "");
    write_file(folder, "");
    open_window();
    std::filesystem::remove(test::file_system_path(gone));
    std::filesystem::remove(test::file_system_path(folder));
    test::make_dirs(folder);

    pick_text(dp6, "260110_gone.lnk");
    answer_dialog(native(dest + "/gone.lnk"));
    on_click_kairanLC();
    // With no file left to copy, even a .lnk name is linked like any other task, hence the doubled
    // extension.
    EXPECT_EQ(dialog_args(), opened_with("260120_260110_gone.lnk.lnk"));
    ShellLink link = read_link(native(dest + "/gone.lnk"));
    EXPECT_EQ(link_target(link, LINK_ANSI_CODEPAGE, dest), gone);
    EXPECT_EQ(link_string(link, LinkString::working_dir, LINK_ANSI_CODEPAGE), tasks);

    pick_text(dp6, "260111_now_a_folder.txt");
    answer_dialog(native(dest + "/folder.lnk"));
    on_click_kairanLC();
    link = read_link(native(dest + "/folder.lnk"));
    EXPECT_EQ(link_target(link, LINK_ANSI_CODEPAGE, dest), folder);
    // 0x10 is the Windows directory attribute. A shortcut to a folder also carries no working
    // directory, unlike one to a file or to a missing path.
    EXPECT_EQ(link.file_attributes, 0x10u);
    EXPECT_FALSE(link_string(link, LinkString::working_dir, LINK_ANSI_CODEPAGE));
}

TEST_F(Circulation, StopsSilentlyWithoutTaskDestinationOrAFreePath) {
    write_file(tasks + "/260110_a.txt", "a");
    write_file(dest + "/taken.lnk", "mine");
    test::make_dirs(dest + "/taken folder.lnk");
    open_window();
    struct Stop {
        const char* what;
        const char* box_to_clear;
        std::string answer;
    } stops[] = {
        {"cancelled", nullptr, ""},
        {"file there", nullptr, dest + "/taken.lnk"},
        {"folder there", nullptr, dest + "/taken folder.lnk"},
        {"no destination", dpf2, dest + "/new.lnk"},
        {"no task", dp6, dest + "/new.lnk"},
    };
    size_t log_lines = log_messages().size();
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.what);
        std::string shown = stop.box_to_clear ? box_get(stop.box_to_clear) : "";
        if (stop.box_to_clear) box_set(stop.box_to_clear, "");
        answer_dialog(stop.answer);
        on_click_kairanLC();
        if (stop.box_to_clear) box_set(stop.box_to_clear, shown);
        // A cleared box must stop the click before the dialog opens; in the other cases the dialog
        // opens and its answer is what stops it.
        EXPECT_EQ(dialog_args().empty(), stop.box_to_clear != nullptr);
        // The two names are the taken file and the taken folder, so a stray new.lnk would make
        // three.
        EXPECT_EQ(dest_names().size(), 2u);
        EXPECT_EQ(read_file(dest + "/taken.lnk"), "mine");
        EXPECT_EQ(log_messages().size(), log_lines);
    }
    EXPECT_EQ(journal().find("回覧"), std::string::npos);
}

// The .txt tasks reach the shortcut writer and the .lnk task reaches the copy, so a missing folder
// is tried on both ways.
TEST_F(Circulation, LogsWhatTheWriterOrTheCopyRefuses) {
    write_file(tasks + "/260110_a.txt", "a");
    write_file(tasks + "/260111_b.lnk", "b");
    open_window();
    // The system's words for a missing folder are its own: Windows' are only looked for.
    struct Refusal {
        const char* task;
        std::string answer;
        const char* reason;
        bool system_words;
    } refusals[] = {
        {"260110_a.txt", native(dest + "/260120_a.txt"), "a shortcut path must end in .lnk", false},
        {"260110_a.txt", native(work + "/missing/a.lnk"), "No such file or directory", true},
        {"260111_b.lnk", native(work + "/missing/b.lnk"), "No such file or directory", true},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.answer);
        pick_text(dp6, r.task);
        answer_dialog(r.answer);
        on_click_kairanLC();
        std::string line = log_messages().back(), tail = ": '" + r.answer + "'";
#ifdef _WIN32
        if (r.system_words) {
            // "e, " is three characters, so the length check demands some reason text between it
            // and the quoted path.
            EXPECT_TRUE(line.starts_with("e, ") && line.ends_with(tail) &&
                        line.size() > 3 + tail.size())
                << line;
        } else {
            EXPECT_EQ(line, "e, " + std::string(r.reason) + tail);
        }
#else
        EXPECT_EQ(line, "e, " + std::string(r.reason) + tail);
#endif
        EXPECT_FALSE(exists(r.answer));
    }
    EXPECT_TRUE(dest_names().empty());
    EXPECT_EQ(journal().find("回覧"), std::string::npos);
}

}  // namespace
}  // namespace kelbrin
