// Opening goes through the shell's association: a file type registered in the test prefix
// starts a recorder, which writes down the name it got. No command interpreter reads the name.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "platform/win/win_text.h"
#include "shell_windows.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

std::string recorder_path() {
    wchar_t exe[32768];
    DWORD n = GetModuleFileNameW(nullptr, exe, 32768);
    return join_path(folder_part(win::narrow(std::wstring_view(exe, n))), "open_recorder.exe");
}

// Waits for the recorder's line; the shell starts it without waiting for it.
std::string wait_for_record(const std::string& record) {
    for (int i = 0; i < 600; ++i) {
        std::string text = test::exists(record) ? test::read_file(record) : "";
        if (text.ends_with("\n")) return text;
        Sleep(100);
    }
    return "";
}

// Registers the file type in HKEY_CLASSES_ROOT (Wine's shell does not read the per-user part).
void register_file_type(const std::wstring& command) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L".kelbrintest", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t type[] = L"KelbrinTest.File";
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(type), sizeof type);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"KelbrinTest.File\\shell\\open\\command", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

TEST(Launcher, OpensThroughTheRegisteredFileType) {
    register_file_type(L"\"" + win::wide(recorder_path()) + L"\" \"%1\"");
    test::TempDir dir;
    std::string record = dir / "record.txt";
    SetEnvironmentVariableW(L"KELBRIN_RECORD", win::wide(record).c_str());
    // Characters that a command interpreter would act on stay part of the one name.
    const std::string names[] = {"260101_a b.kelbrintest", "260101_x&echo y^;z.kelbrintest",
                                 "260101_案件 (1).kelbrintest"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        DeleteFileW(win::file_path(record).c_str());
        test::write_file(dir / name, "");
        open_with_desktop(dir / name);
        std::string line = wait_for_record(record);
        EXPECT_NE(line.find("\"" + (dir / name) + "\""), std::string::npos) << line;
    }
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".kelbrintest");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"KelbrinTest.File");
}

// The shell tells the user with its own window; the program gets the error.
TEST(Launcher, MissingFileIsAnError) {
    test::TempDir dir;
    test::ShellWindows person;
    EXPECT_THROW(open_with_desktop(dir / "260101_missing.kelbrintest"), FileError);
    EXPECT_FALSE(person.stop().empty()) << "the shell showed no window";
}

TEST(Launcher, FileAddressOfAWindowsPath) {
    EXPECT_EQ(file_url("C:\\Program Files\\Kelbrin\\resources\\guide\\index.html"),
              "file:///C:/Program%20Files/Kelbrin/resources/guide/index.html");
    EXPECT_EQ(file_url("\\\\server\\共有\\a.html"), "file://///server/%E5%85%B1%E6%9C%89/a.html");
}

}  // namespace
}  // namespace kelbrin
