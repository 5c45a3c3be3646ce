// Shortcuts both ways against the Windows shell's own reader and writer (IShellLinkW).
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/files.h"
#include "platform/shell_link.h"
#include "platform/win/win_text.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

// Declared first in each test, so it is destroyed last: the shell's objects must be released
// before CoUninitialize.
struct Com {
    Com() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~Com() { CoUninitialize(); }
};

// Two interfaces of one shell object: link holds the shortcut's fields, file loads and saves them.
// Each pointer is its own reference and is released separately. ASSERT cannot be used in a
// constructor, so after a failure the pointers stay null and the users check file.
struct ShellLinkW {
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    ShellLinkW() {
        EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)),
                  S_OK);
        if (link) link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    }
    ~ShellLinkW() {
        if (file) file->Release();
        if (link) link->Release();
    }
};

struct Read {
    std::string target;
    std::string working_directory;
};

Read read_with_shell(const std::string& path) {
    ShellLinkW shell;
    // A shortcut that cannot be loaded gives empty strings, which then fail the caller's
    // comparison.
    if (!shell.file || shell.file->Load(win::wide(path).c_str(), STGM_READ) != S_OK) return {};
    wchar_t target[32768] = L"";
    wchar_t folder[32768] = L"";
    // SLGP_RAWPATH asks for the path as the shortcut stores it, without expanding environment
    // variables.
    shell.link->GetPath(target, 32768, nullptr, SLGP_RAWPATH);
    shell.link->GetWorkingDirectory(folder, 32768);
    return {win::narrow(target), win::narrow(folder)};
}

// The fields must be set before Save writes them out. A failed ASSERT leaves only this function;
// the caller goes on.
void write_with_shell(const std::string& path, const std::string& target,
                      const std::string& folder) {
    ShellLinkW shell;
    ASSERT_TRUE(shell.file);
    ASSERT_EQ(shell.link->SetPath(win::wide(target).c_str()), S_OK);
    ASSERT_EQ(shell.link->SetWorkingDirectory(win::wide(folder).c_str()), S_OK);
    ASSERT_EQ(shell.file->Save(win::wide(path).c_str(), TRUE), S_OK);
}

// Targets that exist: a file with a blank and Japanese, one in a deep folder, a folder.
std::vector<std::string> make_targets(const test::TempDir& dir) {
    create_folders(dir / "案件 A\\保留");
    test::write_file(dir / "案件 A\\260101_見積書 v2.xlsx", "x");
    test::write_file(dir / "案件 A\\保留\\260102_メモ.txt", "y");
    // The last target is the folder itself, since a shortcut to a folder has to work as well as
    // one to a file.
    return {dir / "案件 A\\260101_見積書 v2.xlsx", dir / "案件 A\\保留\\260102_メモ.txt",
            dir / "案件 A"};
}

TEST(ShellLinkBothWays, WrittenByKelbrinReadByIShellLinkW) {
    Com com;
    test::TempDir dir;
    int n = 0;
    for (const std::string& target : make_targets(dir)) {
        SCOPED_TRACE(target);
        std::string path = dir / ("k" + std::to_string(++n) + ".lnk");
        ShortcutObject link = CreateNewShortCut(path);
        link.set_target_path(target);
        link.set_working_directory(dir / "案件 A");
        link.save();
        Read read = read_with_shell(path);
        EXPECT_EQ(read.target, target);
        EXPECT_EQ(read.working_directory, dir / "案件 A");
    }
}

TEST(ShellLinkBothWays, WrittenByIShellLinkWReadByKelbrin) {
    Com com;
    test::TempDir dir;
    int n = 0;
    for (const std::string& target : make_targets(dir)) {
        SCOPED_TRACE(target);
        std::string path = dir / ("w" + std::to_string(++n) + ".lnk");
        write_with_shell(path, target, dir.path);
        EXPECT_EQ(CreateShortCut(path).target_path(), target);
    }
}

// What Windows' reader finds after Resolve without a user (SLR_NO_UI).
std::string resolved_by_shell(const std::string& path) {
    ShellLinkW shell;
    if (!shell.file || shell.file->Load(win::wide(path).c_str(), STGM_READ) != S_OK) return "";
    EXPECT_EQ(shell.link->Resolve(nullptr, SLR_NO_UI | SLR_NOUPDATE), S_OK) << path;
    wchar_t target[32768] = L"";
    shell.link->GetPath(target, 32768, nullptr, SLGP_RAWPATH);
    return win::narrow(target);
}

// Shortcut and target two folders apart on one volume; then the tree moves (the share reached
// under another name): Kelbrin finds the target through the relative path. Wine's reader takes
// the relative path only where the shortcut gives no absolute one (Windows also when that has
// gone): without its IDList and LinkInfo, it finds the target through the relative path alone.
TEST(ShellLinkBothWays, TheRelativePathLeadsToAMovedTarget) {
    Com com;
    test::TempDir dir;
    create_folders(dir / "team\\回覧\\2701");
    create_folders(dir / "team\\案件 A");
    test::write_file(dir / "team\\案件 A\\260101_見積 v2.xlsx", "x");
    std::string shortcut = dir / "team\\回覧\\2701\\260102_見積 v2.xlsx.lnk";
    ShortcutObject link = CreateNewShortCut(shortcut);
    link.set_target_path(dir / "team\\案件 A\\260101_見積 v2.xlsx");
    link.save();
    EXPECT_EQ(resolved_by_shell(shortcut), dir / "team\\案件 A\\260101_見積 v2.xlsx");

    ASSERT_TRUE(MoveFileW(win::wide(dir / "team").c_str(), win::wide(dir / "moved").c_str()));
    std::string moved = dir / "moved\\回覧\\2701\\260102_見積 v2.xlsx.lnk";
    EXPECT_EQ(CreateShortCut(moved).target_path(), dir / "moved\\案件 A\\260101_見積 v2.xlsx");
    ShellLink relative_only = parse_shell_link(test::read_file(moved));
    relative_only.id_list.reset();
    relative_only.link_info.reset();
    test::write_file(dir / "moved\\回覧\\2701\\relative only.lnk",
                     serialize_shell_link(relative_only));
    EXPECT_EQ(resolved_by_shell(dir / "moved\\回覧\\2701\\relative only.lnk"),
              dir / "moved\\案件 A\\260101_見積 v2.xlsx");
}

// A shortcut followed by a gigabyte (sparse) is refused before any of it is read.
TEST(ShellLinkBothWays, AFileLargerThanAShortcutCanBeIsRefused) {
    test::TempDir dir;
    std::string path = dir / "260101_huge.lnk";
    ShortcutObject link = CreateNewShortCut(path);
    link.set_target_path(dir.path);
    link.save();
    HANDLE file =
        CreateFileW(win::wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    size.QuadPart = 1ll << 30;
    EXPECT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
    EXPECT_THROW(CreateShortCut(path), FileError);
}

// A target from the environment block reads as the shell expands it.
TEST(ShellLinkBothWays, EnvironmentVariablesAreExpanded) {
    std::string sample =
        "Z:" + std::string(KELBRIN_TESTDATA) + "/lnk/14_win7_env_block_only_calc.lnk";
    wchar_t windows[MAX_PATH] = L"";
    GetWindowsDirectoryW(windows, MAX_PATH);
    EXPECT_EQ(CreateShortCut(sample).target_path(), win::narrow(windows) + "\\system32\\calc.exe");
}

}  // namespace
}  // namespace kelbrin
