// The selected task's names on the real clipboard, as other programs read them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include <filesystem>
#include <optional>

#include "app/boxes.h"
#include "operations/operations.h"
#include "platform/shell_link.h"
#include "settings/record.h"
#include "support/gui_support.h"
#include "tk/tcl.h"

namespace kelbrin {
namespace {

using test::log_messages;
using test::read_file;
using test::write_file;

// Runs the three name handlers (path, file name, folder) against a started window and checks what
// lands on the clipboard and in the log. Each test writes its files into the fixture's folder
// first, then opens the window, which lists them and leaves a known text on the clipboard, so a
// handler that refuses can be told from one that copies. Results are read either inside the
// process through Tcl or by a separate xclip process, which gets its answer while this process
// keeps running Tk's event loop.
const std::string SAMPLES = std::string(KELBRIN_TESTDATA) + "/lnk/";

// What another program reads from the clipboard (xclip), while the window serves it; nullopt
// when xclip is missing, fails or does not finish within 20 s.
std::optional<std::string> clipboard_of_another_program() {
    int output[2];
    // Close-on-exec keeps both pipe ends out of xclip; the dup2 action below gives it the write
    // end as descriptor 1, and that copy stays open across the exec.
    if (pipe2(output, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"xclip", "-out", "-selection", "clipboard", nullptr};
    pid_t pid = -1;
    int failed =
        posix_spawnp(&pid, "xclip", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closed ahead of the failure check, so both outcomes release it and only xclip's copy keeps
    // the pipe writable.
    close(output[1]);
    if (failed) {
        close(output[0]);
        return std::nullopt;
    }
    // A blocking read would deadlock: xclip writes nothing until the window has answered it, and
    // the window answers only when the loop below gets back to "update".
    fcntl(output[0], F_SETFL, O_NONBLOCK);
    std::string text;
    int status = -1;
    // A status of -1 means still running. 2000 rounds with a 10 ms sleep give the 20 s limit.
    for (int i = 0; i < 2000 && status == -1; ++i) {
        tk::eval("update");  // the window answers xclip's request
        char buffer[4096];
        // Emptying the pipe in each round keeps a long text from filling it, which would block
        // xclip before it could exit. The inner loop ends on 0 (end of file) or -1 (nothing there
        // yet).
        for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        if (waitpid(pid, &status, WNOHANG) == 0) {
            status = -1;
            usleep(10000);
        }
    }
    // Timed out: the second wait reaps the killed child, and status stays -1, so the result is
    // nullopt.
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // xclip may have written between the last read and its exit, so what is still in the pipe is
    // collected here.
    char buffer[4096];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(output[0]);
    // This is the raw wait status: zero means a normal exit with code 0, so an error code, a
    // signal and the timeout's -1 all give nullopt.
    if (status != 0) return std::nullopt;
    return text;
}

class NamesToClipboard : public test::GuiTest {
  protected:
    // The folder's name has Japanese characters and a space, so every path in these tests carries
    // both.
    void SetUp() override {
        GuiTest::SetUp();
        tasks = work + "/作業 フォルダ";
        test::make_dirs(tasks);
    }

    // The window listing `tasks`; the clipboard holds "before".
    void open_window() {
        // Makes 35 fields: the folder at index 0, empty strings from 1 to 31, the folder again at
        // 32 and 33, and an empty last one.
        std::vector<std::string> fields = {tasks};
        fields.resize(32);
        fields.insert(fields.end(), {tasks, tasks, ""});
        store_settings(join_settings(fields));
        start();
        // Tk's append adds to what the clipboard holds, so it has to be cleared first for the text
        // to be exactly "before".
        tk::call({"clipboard", "clear"});
        tk::call({"clipboard", "append", "before"});
    }

    // The clipboard's text as the window holds it; throws when it holds none.
    std::string clipboard() { return tcl("clipboard get"); }

    std::string tasks;
};

TEST_F(NamesToClipboard, GivesATasksPathFileNameAndFolderToOtherPrograms) {
    std::string task = tasks + "/260110_報告書.xlsx";
    write_file(task, "report");
    open_window();
    // Counted after the window has started, so lines logged by the start are not held against the
    // handlers.
    size_t lines = log_messages().size();
    struct Case {
        void (*handler)();
        std::string text;
    } cases[] = {
        {on_click_get_path, task},
        {on_click_get_fname, "260110_報告書.xlsx"},
        {on_click_get_dname, tasks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        c.handler();
        auto seen = clipboard_of_another_program();
        ASSERT_TRUE(seen) << "xclip could not read the clipboard";
        EXPECT_EQ(*seen, c.text);
    }
    EXPECT_EQ(log_messages().size(), lines);  // no line on success, no refresh
}

TEST_F(NamesToClipboard, GivesTheNamesOfAShortcutItemsTarget) {
    ShortcutObject ours = CreateShortCut(tasks + "/260111_ours.lnk");
    // The test never creates this file: the names are expected from the shortcut's own text.
    ours.set_target_path("/docs/plan.pdf");
    ours.save();
    write_file(tasks + "/260112_windows.LNK",
               read_file(SAMPLES + "03_win10_file_on_D_minimal.lnk"));
    write_file(tasks + "/260113_no_target.lnk", serialize_shell_link(ShellLink{}));
    // Made on Windows beside its target (relative path .\a.txt): the local file's names.
    write_file(tasks + "/260114_beside.lnk",
               read_file(SAMPLES + "01_ms_format_example_c_test_a_txt.lnk"));
    write_file(tasks + "/a.txt", "");
    open_window();
    struct Case {
        std::string task, path, name, folder;
    } cases[] = {
        {"260111_ours.lnk", "/docs/plan.pdf", "plan.pdf", "/docs"},
        // Made on Windows, it names a Windows path, and splits as one.
        {"260112_windows.LNK", R"(D:\Dropbox\Powerpoint\Plumbing the depths ShellBags.pptx)",
         "Plumbing the depths ShellBags.pptx", R"(D:\Dropbox\Powerpoint)"},
        {"260113_no_target.lnk", "", "", ""},
        {"260114_beside.lnk", tasks + "/a.txt", "a.txt", tasks},
    };
    // Each handler replaces the clipboard's text, so it is read back before the next one runs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task);
        pick_text(dp6, c.task);
        on_click_get_path();
        EXPECT_EQ(clipboard(), c.path);
        on_click_get_fname();
        EXPECT_EQ(clipboard(), c.name);
        on_click_get_dname();
        EXPECT_EQ(clipboard(), c.folder);
    }
}

// Tcl would take each stray byte as a Latin-1 character: another path than the task's.
TEST_F(NamesToClipboard, ANameThatIsNotUtf8NeverGoesOnTheClipboardChanged) {
    // In UTF-8 the byte E9 opens a three-byte character, but a plain "." follows it, so the name
    // is invalid.
    std::string task = tasks + "/260110_caf\xE9.txt";
    write_file(task, "menu");
    open_window();
    pick_task(task);
    const std::string refused = "e, not valid UTF-8, the clipboard is left alone, ";
    struct Case {
        void (*handler)();
        std::string clipboard, line;
    } cases[] = {
        {on_click_get_path, "before", refused + tasks + "/260110_caf\\xe9.txt"},
        {on_click_get_fname, "before", refused + "260110_caf\\xe9.txt"},
        {on_click_get_dname, tasks, ""},  // the folder's name is text
    };
    // The order matters: the two refusals must find "before" still in place, and the folder's
    // case, which does copy, comes last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipboard);
        size_t before = log_messages().size();
        c.handler();
        auto seen = clipboard_of_another_program();
        ASSERT_TRUE(seen) << "xclip could not read the clipboard";
        EXPECT_EQ(*seen, c.clipboard);
        EXPECT_EQ(test::lines_since(before),
                  c.line.empty() ? std::vector<std::string>{} : std::vector{c.line});
    }
}

TEST_F(NamesToClipboard, DoesNothingWithoutATaskOrAfterItWasDeleted) {
    std::string task = tasks + "/260110_a.txt";
    write_file(task, "a");
    open_window();
    size_t lines = log_messages().size();
    std::string shown = box_get(dp6);
    box_set(dp6, "");
    for (auto handler : {on_click_get_path, on_click_get_fname, on_click_get_dname}) handler();
    // With the text back in the box, the second round meets a deleted file instead of an empty
    // box.
    box_set(dp6, shown);
    std::filesystem::remove(task);
    for (auto handler : {on_click_get_path, on_click_get_fname, on_click_get_dname}) handler();
    EXPECT_EQ(clipboard(), "before");
    EXPECT_EQ(log_messages().size(), lines);
}

// The walk lists a task below PATH_MAX's reach by descriptors; the names' look-up by path fails,
// and says so instead of passing it over as a task that is gone.
TEST_F(NamesToClipboard, ATaskBeyondThePathLimitGivesTheErrorLine) {
    std::string path = tasks;
    int fd = open(tasks.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Each level adds 201 bytes. With a 60-byte start and a PATH_MAX of 4096, 20 levels reach 4080
    // and the 21st ends the loop at 4281. Working from the parent's descriptor keeps every call to
    // one 200-byte name, where the full path would be refused.
    while (path.size() <= PATH_MAX) {
        std::string name(200, 'd');
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The parent is closed before the check, so one descriptor is held at a time however deep
        // the tree gets.
        close(fd);
        ASSERT_GE(child, 0);
        fd = child;
        path += "/" + name;
    }
    int file = openat(fd, "260110_deep.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    close(file);
    close(fd);
    std::string task = path + "/260110_deep.txt";
    open_window();
    pick_task(task);
    for (auto handler : {on_click_get_path, on_click_get_fname, on_click_get_dname}) {
        size_t before = log_messages().size();
        handler();
        EXPECT_EQ(test::lines_since(before),
                  std::vector<std::string>{"e, File name too long: '" + task + "'"});
    }
    EXPECT_EQ(clipboard(), "before");
}

TEST_F(NamesToClipboard, LogsAShortcutItemItCannotRead) {
    std::string item = tasks + "/260110_broken.lnk";
    write_file(item, "not a shortcut");
    open_window();
    std::string error;
    // Opening the same item directly yields the exception's own text, so the expected log line
    // follows its wording instead of repeating it here.
    try {
        CreateShortCut(item);
    } catch (const std::exception& e) {
        error = e.what();
    }
    // Without this check, a call that threw nothing would leave an empty reason to compare with.
    ASSERT_FALSE(error.empty());
    for (auto handler : {on_click_get_path, on_click_get_fname, on_click_get_dname}) {
        handler();
        EXPECT_EQ(log_messages().back(), "e, " + error);
    }
    EXPECT_EQ(clipboard(), "before");
}

}  // namespace
}  // namespace kelbrin
