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
#include "platform/shell_link_format.h"
#include "support/gui_support.h"
#include "support/slowfs_mount.h"
#include "tasks/refresh.h"

#ifdef _WIN32
#include "platform/win/win_text.h"
#include "windows/shell_windows.h"
#include "windows/tasks_runner_win.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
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

// Cuts before the last separator of either kind, so "C:\a/b.txt" gives "C:\a". Without a
// separator, find_last_of gives npos and the path comes back unchanged.
std::string parent_of(const std::string& path) {
    return path.substr(0, path.find_last_of("/\\"));
}

// Every path below the folder, for "nothing was created" checks.
std::vector<fs::path> tree(const std::string& folder) {
    // Directory iteration has no fixed order, so the paths are sorted to make two snapshots
    // comparable with ==. Only names are compared, not contents.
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
    // For task A and filed B the line reads "-, error, move, A, to, B, File exists: 'A' -> 'B'";
    // head and tail are the parts around the reason.
    std::string head = "-, error, move, " + task + ", to, " + filed + ", ";
    std::string tail = ": '" + task + "' -> '" + filed + "'";
#ifdef _WIN32
    (void)posix_reason;
    // The strict size comparison requires at least one character of reason between head and tail.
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

// A link that another user planted in place of a filing folder would take the task wherever it
// leads: the filing never follows one, and leaves the task where it is.
TEST_F(Filing, ALinkInPlaceOfAFilingFolderIsNeverFollowed) {
    std::string task = native(work + "/260101.txt"), elsewhere = native(work + "/elsewhere");
    write_file(task, "task");
    make_dirs(elsewhere);
    start_in(work);
    std::string month = month_folder_name(local_now());
    struct Case {
        Operation operation;
        std::string link, filed;
    } cases[] = {
        {on_click_done, native(work + "/済"), native(work + "/済/" + month + "/260101.txt")},
        {on_click_done, native(work + "/済/" + month),
         native(work + "/済/" + month + "/260101.txt")},
        {on_click_pending, native(work + "/保留"), native(work + "/保留/260101.txt")},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.link);
        make_dirs(parent_of(t.link));
        // Under Wine a Linux link, which Wine shows as a reparse point (it makes none itself).
        std::optional<test::Links> link;
        link.emplace().make(elsewhere, t.link);
        pick_task(task);
        size_t before = log_messages().size();

        t.operation();

        if (month != month_folder_name(local_now())) GTEST_SKIP() << "the month turned";
        ASSERT_TRUE(exists(task)) << "moved through the link";
        EXPECT_TRUE(tree(elsewhere).empty());
        auto lines = lines_since(before);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("-, error, move, " + task + ", to, " + t.filed + ", "))
            << lines[0];
        EXPECT_NE(lines[0].find("never followed: '" + t.link + "'"), std::string::npos) << lines[0];
        link.reset();
        if (parent_of(t.link) != native(work))
            fs::remove(test::file_system_path(parent_of(t.link)));
    }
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
    // CreateProcessW may write into the command line, so it needs the string's own mutable buffer.
    // A failed ASSERT returns from this helper only, not from the test.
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
    // Runs whenever the test body is left, also by a failed ASSERT or a skip, and before the
    // fixture's TearDown.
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
    // The failure's own reason, not the text of "no error" that the shell's window left.
    auto lines = lines_since(before);
    ASSERT_EQ(lines.size(), 1u);
    std::string head = "-, error, open, " + task + ", to, " + task + ", ShellExecuteExW: ";
    EXPECT_TRUE(lines[0].starts_with(head)) << lines[0];
    EXPECT_EQ(lines[0].find(win::error_text(ERROR_SUCCESS)), std::string::npos) << lines[0];
    EXPECT_TRUE(journal_entries().empty());
}

// A shortcut made by Windows' own writer to a program, with arguments, a start folder and a
// show state: 開く hands the shortcut to the shell, which follows all of them.
TEST_F(Filing, AShortcutGoesToTheShellWithItsArgumentsAndStartFolder) {
    std::string start_folder = native(work + "/開始 1");
    make_dirs(start_folder);
    std::string item = native(work + "/260101_run.lnk");
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        IShellLinkW* link = nullptr;
        IPersistFile* file = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)),
                  S_OK);
        link->SetPath(test::host_path(KELBRIN_OPEN_RECORDER_EXE).c_str());
        link->SetArguments(L"\"メモ 1.txt\" /x");
        link->SetWorkingDirectory(win::wide(start_folder).c_str());
        link->SetShowCmd(SW_SHOWMINNOACTIVE);
        link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
        ASSERT_EQ(file->Save(win::wide(item).c_str(), TRUE), S_OK);
        file->Release();
        link->Release();
        CoUninitialize();
    }
    std::string record = native(home / "record.txt");
    test::set_environment("KELBRIN_RECORD", record);
    start_in(work);
    pick_task(item);

    on_click_exec();

    std::string line;
    for (int i = 0; i < 300 && !line.ends_with("\n"); ++i) {
        Sleep(100);
        line = exists(record) ? read_file(record) : "";
    }
    EXPECT_TRUE(line.ends_with("\"メモ 1.txt\" /x\t" + start_folder + "\n")) << line;
    EXPECT_EQ(last_entry(), "開く\t" + item);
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
    // The folder "-n" is made along the way, so one path also has a part that looks like an
    // option.
    for (const auto& f : files) {
        make_dirs(fs::path(f).parent_path());
        write_file(f, "");
    }
    start_in(work);
    // The last file was listed as a file and is then replaced by a folder of the same name, so the
    // kind has to be found out at the click; this is the one case logged "by explorer".
    std::string folder = files.back();
    fs::remove(folder);
    make_dirs(folder);
    test::LauncherStandIn launcher(home / "bin");
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        pick_task(f);
        size_t before = log_messages().size();

        on_click_exec();

        // The complete argument list is compared, so a path split at its blanks or stripped of its
        // quotes would fail.
        EXPECT_EQ(launcher.next_launch(), std::vector<std::string>{f});
        const char* by = f == folder ? ", by explorer" : ", by subprocess";
        EXPECT_EQ(lines_since(before), std::vector<std::string>{"-, done, open, " + f + by});
        EXPECT_EQ(last_entry(), "開く\t" + f);
    }
    // Had a shell run one of the names, "touch ran" would have left this file in the work folder
    // or in the current one.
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
    // PATH now holds one empty folder, so xdg-open cannot be found.
    setenv("PATH", (home / "empty").c_str(), 1);

    pick_task(gone);
    size_t before = log_messages().size();
    on_click_exec();
    // The missing task ends silently even though the launcher is missing too, so no launch was
    // tried.
    EXPECT_TRUE(lines_since(before).empty());

    pick_task(task);
    on_click_exec();
    // `before` still holds from the first click, which logged nothing. The path appears twice
    // because a plain file is its own target.
    EXPECT_EQ(lines_since(before),
              std::vector<std::string>{"-, error, open, " + task + ", to, " + task +
                                       ", xdg-open: No such file or directory"});
    EXPECT_TRUE(journal_entries().empty());
}

// A shortcut whose target text came from Windows' environment block, which any writer may fill.
std::string shortcut_naming(const std::string& path, const std::string& text) {
    ShellLink link;
    std::string block(788, '\0');
    block[0] = static_cast<char>(0x14);
    block[1] = static_cast<char>(0x03);
    block[4] = 0x01;
    block[7] = static_cast<char>(0xA0);
    block.replace(8, text.size(), text);
    for (size_t i = 0; i < text.size(); ++i) block[268 + 2 * i] = text[i];  // ASCII texts only
    link.extra_blocks.push_back(block);
    write_file(path, serialize_shell_link(link));
    return path;
}

// A link whose target has gone is a task that is gone. A shortcut item whose target cannot be
// opened here is an error line and no journal entry, and its text never reaches the launcher.
TEST_F(OpenTest, AShortcutWhoseTargetCannotBeOpenedIsAnErrorAndNeverLaunched) {
    std::string target = work + "/plan.txt", link = work + "/260101_plan.txt";
    write_file(target, "");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    std::string gone = work + "/260102_gone.lnk";
    ShortcutObject to_gone = CreateNewShortCut(gone);
    to_gone.set_target_path(work + "/gone.txt");
    to_gone.save();
    const std::pair<std::string, std::string> cases[] = {
        {gone, "the target does not exist: " + work + "/gone.txt"},
        {shortcut_naming(work + "/260103_d.lnk", R"(D:\team\a.txt)"),
         R"(the target is a path of another system: D:\team\a.txt)"},
        {shortcut_naming(work + "/260104_unc.lnk", R"(\\server\team\a.txt)"),
         R"(the target is a path of another system: \\server\team\a.txt)"},
        {shortcut_naming(work + "/260105_help.lnk", "--help"),
         "the target is not a full path: --help"},
        {shortcut_naming(work + "/260106_smb.lnk", "smb://server/team/a.txt"),
         "the target is not a full path: smb://server/team/a.txt"},
        {shortcut_naming(work + "/260107_apt.lnk", "apt:sl"),
         "the target is not a full path: apt:sl"},
        {shortcut_naming(work + "/260108_relative.lnk", "plan.txt"),
         "the target is not a full path: plan.txt"},
        {shortcut_naming(work + "/260109_none.lnk", ""), work + "/260109_none.lnk names no target"},
    };
    start_in(work);
    fs::remove(target);
    test::LauncherStandIn launcher(home / "bin");

    pick_task(link);
    size_t before = log_messages().size();
    on_click_exec();
    EXPECT_TRUE(lines_since(before).empty());

    for (const auto& [item, reason] : cases) {
        SCOPED_TRACE(item);
        pick_task(item);
        before = log_messages().size();
        on_click_exec();
        EXPECT_EQ(lines_since(before), std::vector<std::string>{"-, error, open, " + item +
                                                                ", to, " + item + ", " + reason});
    }
    EXPECT_TRUE(journal_entries().empty());
    EXPECT_FALSE(launcher.launched());
}

// A shortcut made by Windows, in a tree like the one it was made in: 開く opens the local file.
TEST_F(OpenTest, AWindowsShortcutOpensTheLocalTargetOfItsRelativePath) {
    std::string item = work + "/260101_a.lnk";
    write_file(item, read_file(std::string(KELBRIN_TESTDATA) +
                               "/lnk/01_ms_format_example_c_test_a_txt.lnk"));
    write_file(work + "/a.txt", "");
    start_in(work);
    test::LauncherStandIn launcher(home / "bin");
    pick_task(item);

    on_click_exec();

    EXPECT_EQ(launcher.next_launch(), std::vector<std::string>{work + "/a.txt"});
    EXPECT_EQ(last_entry(), "開く\t" + item);
}
#endif

}  // namespace
}  // namespace kelbrin
