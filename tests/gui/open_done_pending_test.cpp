#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include "app/boxes.h"
#include "operations/open_done_pending.h"
#include "operations/operations.h"
#include "platform/clock.h"
#include "platform/shell_link.h"
#include "support/gui_support.h"
#include "tasks/refresh.h"

#ifdef _WIN32
#include "platform/win/win_text.h"
#include "windows/shell_windows.h"
#else
#include <unistd.h>
#endif

namespace kelbrin {
namespace {

namespace fs = std::filesystem;
using test::exists;
using test::journal_entries;
using test::last_entry;
using test::lines_since;
using test::listed;
using test::log_messages;
using test::make_dirs;
using test::native;
using test::read_file;
using test::write_file;

using Operation = void (*)();

std::string parent_of(const std::string& path) {
    return path.substr(0, path.find_last_of("/\\"));
}

// Every path below the folder, for "nothing was created" checks.
std::vector<fs::path> tree(const std::string& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(test::file_system_path(folder))) {
        out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A failed move's line; the system's own words for the reason differ between systems.
void expect_move_error(const std::string& line, const std::string& task, const std::string& filed,
                       const std::string& posix_reason) {
    std::string head = "-, error, move, " + task + ", to, " + filed + ", ";
    std::string tail = ": '" + task + "' -> '" + filed + "'";
#ifdef _WIN32
    (void)posix_reason;
    EXPECT_TRUE(line.starts_with(head) && line.ends_with(tail) &&
                line.size() > head.size() + tail.size())
        << line;
#else
    EXPECT_EQ(line, head + posix_reason + tail);
#endif
}

class Filing : public test::GuiTest {
  protected:
    void start_in(const std::string& folder) {
        store_settings(folder);
        start();
    }
};

TEST_F(Filing, DoneAndPendingMoveTheTaskBesideItAndRefresh) {
    std::string a = native(work + "/260101_a.txt"), b = native(work + "/sub/260102 b.txt"),
                c = native(work + "/保留/260103_c.txt");
    for (const auto& task : {a, b, c}) {
        make_dirs(parent_of(task));
        write_file(task, task);
    }
    start_in(work);
    std::string month = month_folder_name(local_now());
    struct Case {
        Operation operation;
        const char* word;
        std::string task, filed;
    } cases[] = {
        {on_click_done, "済", a, native(work + "/済/" + month + "/260101_a.txt")},
        {on_click_pending, "保留", b, native(work + "/sub/保留/260102 b.txt")},
        // Done inside a pending folder files below it.
        {on_click_done, "済", c, native(work + "/保留/済/" + month + "/260103_c.txt")},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.task);
        pick_task(t.task);
        size_t before = log_messages().size();

        t.operation();

        if (month != month_folder_name(local_now())) GTEST_SKIP() << "the month turned meanwhile";
        EXPECT_FALSE(exists(t.task));
        ASSERT_TRUE(exists(t.filed));
        EXPECT_EQ(read_file(t.filed), t.task);
        EXPECT_EQ(lines_since(before),
                  (std::vector<std::string>{"-, done, move, " + t.task + ", to, " + t.filed,
                                            "-, update"}));
        EXPECT_EQ(last_entry(), std::string(t.word) + "\t" + t.task + "\t" + t.filed);
        EXPECT_FALSE(listed(t.task));
        EXPECT_EQ(listed(t.filed), std::strcmp(t.word, "保留") == 0) << "the scan skips 済";
    }
    EXPECT_EQ(journal_entries().size(), 3u);
}

TEST_F(Filing, ATaskAlreadyInAFolderOfThatKindStaysWhereItIs) {
    std::string done = native(work + "/済"), pending = native(work + "/保留");
    for (const auto& folder : {done, pending}) {
        make_dirs(folder);
        write_file(folder + "/260101.txt", "task");
    }
    store_settings(settings_value({done, pending}, done, done));
    start();
    auto files = tree(work);
    for (auto [folder, operation] : std::vector<std::pair<std::string, Operation>>{
             {done, on_click_done}, {pending, on_click_pending}}) {
        SCOPED_TRACE(folder);
        pick_text(dpf, folder);
        size_t before = log_messages().size();
        operation();
        EXPECT_TRUE(lines_since(before).empty());
    }
    EXPECT_EQ(tree(work), files);
    EXPECT_TRUE(journal_entries().empty());
}

TEST_F(Filing, ATaskOfTheSameNameAlreadyFiledIsNeverReplaced) {
    std::string task = native(work + "/260101.txt");
    write_file(task, "task");
    start_in(work);
    std::string month = month_folder_name(local_now());
    for (auto [operation, filed] : std::vector<std::pair<Operation, std::string>>{
             {on_click_done, native(work + "/済/" + month + "/260101.txt")},
             {on_click_pending, native(work + "/保留/260101.txt")}}) {
        SCOPED_TRACE(filed);
        make_dirs(parent_of(filed));
        write_file(filed, "filed before");
        pick_task(task);
        size_t before = log_messages().size();

        operation();

        if (month != month_folder_name(local_now())) GTEST_SKIP() << "the month turned meanwhile";
        EXPECT_EQ(read_file(task), "task");
        EXPECT_EQ(read_file(filed), "filed before");
        auto lines = lines_since(before);
        ASSERT_EQ(lines.size(), 1u) << "no refresh";
        expect_move_error(lines[0], task, filed, "File exists");
        EXPECT_TRUE(listed(task));
    }
    EXPECT_TRUE(journal_entries().empty());
}

// A move that fails takes back the filing folders it made, and only those: a 済 folder that
// was there before stays with what it holds.
TEST_F(Filing, ADeletedTaskLeavesAnErrorLineAndNoNewFolder) {
    std::string task = native(work + "/260101.txt");
    write_file(task, "task");
    start_in(work);
    fs::remove(test::file_system_path(task));
    std::string month = month_folder_name(local_now());
    std::string done = native(work + "/済/" + month + "/260101.txt");
    struct Case {
        Operation operation;
        std::string filed, there_before;
    } cases[] = {
        {on_click_done, done, ""},
        {on_click_done, done, native(work + "/済/0001")},
        {on_click_pending, native(work + "/保留/260101.txt"), ""},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.filed + " beside " + t.there_before);
        if (!t.there_before.empty()) make_dirs(t.there_before);
        auto files = tree(work);
        size_t before = log_messages().size();

        t.operation();

        if (month != month_folder_name(local_now())) GTEST_SKIP() << "the month turned meanwhile";
        EXPECT_EQ(tree(work), files);
        auto lines = lines_since(before);
        ASSERT_EQ(lines.size(), 1u);
        expect_move_error(lines[0], task, t.filed, "No such file or directory");
        EXPECT_TRUE(listed(task));
    }
    EXPECT_TRUE(journal_entries().empty());
}

TEST_F(Filing, WithoutASelectedTaskNothingIsWrittenAnywhere) {
    start_in(work);
    ASSERT_EQ(box_current(dp6), -1);
#ifndef _WIN32
    test::LauncherStandIn launcher(home / "bin");
#endif
    size_t before = log_messages().size();
    for (Operation operation : {on_click_exec, on_click_done, on_click_pending}) operation();
    EXPECT_TRUE(lines_since(before).empty());
    EXPECT_TRUE(tree(work).empty());
    EXPECT_TRUE(journal_entries().empty());
}

#ifdef _WIN32
// Under Wine, the Unix name of a Windows path; nullopt elsewhere.
std::optional<std::string> unix_name_of(const std::string& path) {
    using UnixName = char* (*)(const wchar_t*);
    auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    char* name = unix_name ? unix_name(win::wide(path).c_str()) : nullptr;
    if (name == nullptr) return std::nullopt;
    std::string out = name;
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

// Runs a Unix program (Wine starts those too) on one file, and waits for it.
void run_unix(const std::string& program, const std::string& file) {
    std::wstring line = win::wide("Z:\\usr\\bin\\" + program + " \"" + file + "\"");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

// A file that a Linux program made, with a name that only a Linux folder can hold; Windows
// cannot remove it by that name, so it goes the same way.
struct LinuxFile {
    LinuxFile(const std::string& unix_folder, const std::string& name)
        : path(unix_folder + "/" + name) {
        run_unix("touch", path);
    }
    ~LinuxFile() { run_unix("rm", path); }
    std::string path;
};

// A name with "\\" from a Linux folder is listed, but Windows reads the part before it as a
// folder: done fails with its error line and leaves no folder behind.
TEST_F(Filing, ALinuxNameWithABackslashFailsAndLeavesNoFolder) {
    auto unix_work = unix_name_of(work);
    if (!unix_work) GTEST_SKIP() << "only under Wine does a Windows test reach a Linux folder";
    LinuxFile linux_file(*unix_work, "260101_a\\b.txt");
    start_in(work);
    auto task = std::find_if(paths.begin(), paths.end(),
                             [](const std::string& p) { return p.ends_with("260101_a\\b.txt"); });
    ASSERT_NE(task, paths.end()) << "the name is not listed";
    std::string name = *task;
    pick_task(name);
    auto files = tree(work);
    size_t before = log_messages().size();

    on_click_done();

    EXPECT_EQ(tree(work), files);
    auto lines = lines_since(before);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("-, error, move, " + name + ", to, ")) << lines[0];
    EXPECT_TRUE(journal_entries().empty());
    EXPECT_TRUE(listed(name));
}

// A file type with no program: the shell asks the user with its own window, and no open is
// recorded as done.
TEST_F(Filing, ATypeWithNoProgramShowsTheShellsWindowAndNoSuccess) {
    std::string task = native(work + "/260101_plan.kelbrin-no-program");
    write_file(task, "");
    start_in(work);
    pick_task(task);
    size_t before = log_messages().size();
    test::ShellWindows person;

    on_click_exec();

    EXPECT_FALSE(person.stop().empty()) << "the shell showed no window";
    for (const auto& line : lines_since(before)) EXPECT_FALSE(line.starts_with("-, done")) << line;
    EXPECT_TRUE(journal_entries().empty());
}
#else
// The stand-in launcher comes first on PATH; Windows opens through the shell's association,
// which the Windows tests check with their recorder.
class OpenTest : public Filing {};

TEST_F(OpenTest, TheLauncherGetsThePathAsItsOneArgument) {
    // Names a command shell would split or run; a folder that took a listed file's place.
    std::vector<std::string> files = {
        work + "/260101 two  blanks.txt",    work + "/260102 'single' \"double\".txt",
        work + "/260103;touch ran.txt",      work + "/260104 & touch ran.txt",
        work + "/260105$(touch ran).txt",    work + "/-n/260106 -rf.txt",
        work + "/260107 later a folder.txt",
    };
    for (const auto& f : files) {
        make_dirs(fs::path(f).parent_path());
        write_file(f, "");
    }
    start_in(work);
    std::string folder = files.back();
    fs::remove(folder);
    make_dirs(folder);
    test::LauncherStandIn launcher(home / "bin");
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        pick_task(f);
        size_t before = log_messages().size();

        on_click_exec();

        EXPECT_EQ(launcher.next_launch(), std::vector<std::string>{f});
        const char* by = f == folder ? ", by explorer" : ", by subprocess";
        EXPECT_EQ(lines_since(before), std::vector<std::string>{"-, done, open, " + f + by});
        EXPECT_EQ(last_entry(), "開く\t" + f);
    }
    EXPECT_FALSE(exists(work + "/ran"));
    EXPECT_FALSE(exists("ran"));
}

TEST_F(OpenTest, AShortcutItemOpensItsTarget) {
    std::string target = work + "/target folder/260101 plan.txt";
    std::string item = work + "/260102_plan.LNK";
    make_dirs(work + "/target folder");
    write_file(target, "");
    ShortcutObject link = CreateShortCut(item);
    link.set_target_path(target);
    link.save();
    start_in(work);
    test::LauncherStandIn launcher(home / "bin");
    pick_task(item);

    on_click_exec();

    EXPECT_EQ(launcher.next_launch(), std::vector<std::string>{target});
    EXPECT_EQ(last_entry(), "開く\t" + item);
}

TEST_F(OpenTest, AMissingTaskOpensNothingAndAMissingLauncherIsAnError) {
    std::string gone = work + "/260101 gone.txt", task = work + "/260102 task.txt";
    write_file(gone, "");
    write_file(task, "");
    start_in(work);
    fs::remove(gone);
    make_dirs(home / "empty");
    setenv("PATH", (home / "empty").c_str(), 1);

    pick_task(gone);
    size_t before = log_messages().size();
    on_click_exec();
    EXPECT_TRUE(lines_since(before).empty());

    pick_task(task);
    on_click_exec();
    EXPECT_EQ(lines_since(before),
              std::vector<std::string>{"-, error, open, " + task + ", to, " + task +
                                       ", xdg-open: No such file or directory"});
    EXPECT_TRUE(journal_entries().empty());
}

// A link whose target has gone is a task that is gone; a shortcut item that names no target is
// no success.
TEST_F(OpenTest, ADanglingLinkOpensNothingAndAShortcutWithoutTargetIsAnError) {
    std::string target = work + "/plan.txt", link = work + "/260101_plan.txt";
    std::string item = work + "/260102_nowhere.lnk";
    write_file(target, "");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    CreateShortCut(item).save();
    start_in(work);
    fs::remove(target);
    test::LauncherStandIn launcher(home / "bin");

    pick_task(link);
    size_t before = log_messages().size();
    on_click_exec();
    EXPECT_TRUE(lines_since(before).empty());

    pick_task(item);
    on_click_exec();
    EXPECT_EQ(lines_since(before),
              std::vector<std::string>{"-, error, open, " + item + ", to, " + item +
                                       ", The shortcut has no target: '" + item + "'"});
    EXPECT_TRUE(journal_entries().empty());
}
#endif

}  // namespace
}  // namespace kelbrin
