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

struct Com {
    Com() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~Com() { CoUninitialize(); }
};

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
    if (!shell.file || shell.file->Load(win::wide(path).c_str(), STGM_READ) != S_OK) return {};
    wchar_t target[32768] = L"";
    wchar_t folder[32768] = L"";
    shell.link->GetPath(target, 32768, nullptr, SLGP_RAWPATH);
    shell.link->GetWorkingDirectory(folder, 32768);
    return {win::narrow(target), win::narrow(folder)};
}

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

}  // namespace
}  // namespace kelbrin
