// kelbrin.exe's resources as Windows reads them: the version that Properties shows, the manifest
// the loader applies, the icon that Explorer and shortcuts show.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "platform/paths.h"
#include "platform/win/win_text.h"

namespace kelbrin {
namespace {

// The program of this build: two folders above the tests.
std::wstring program_path() {
    wchar_t exe[32768];
    DWORD n = GetModuleFileNameW(nullptr, exe, 32768);
    std::string tests = folder_part(win::narrow(std::wstring_view(exe, n)));
    // The first folder_part removed the program's name, these two go up from there: from
    // C:\b\tests\windows the result is C:\b\kelbrin.exe.
    return win::wide(join_path(folder_part(folder_part(tests)), "kelbrin.exe"));
}

// The project's version as CMakeLists.txt declares it ("1.05").
std::string project_version() {
    std::ifstream file(std::string(KELBRIN_SOURCE_DIR) + "/CMakeLists.txt");
    std::stringstream text;
    text << file.rdbuf();
    std::smatch match;
    // The match holds iterators into the searched text, so the text needs a variable that lives
    // until the group is read.
    std::string s = text.str();
    std::regex_search(s, match, std::regex(R"(project\(kelbrin VERSION ([0-9.]+))"));
    // Group 1 is the number alone. Without a match the result is empty, which the version test
    // reports before comparing anything.
    return match.size() > 1 ? match[1].str() : "";
}

TEST(Resources, TheVersionIsTheProjects) {
    std::wstring program = program_path();
    DWORD size = GetFileVersionInfoSizeW(program.c_str(), nullptr);
    ASSERT_GT(size, 0u) << "no version information";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, info.data()));
    std::string version = project_version();
    ASSERT_FALSE(version.empty());
    // Each string table is named by its language and code page in hexadecimal: 0411 is Japanese,
    // 0409 US English, 04B0 Unicode. Both tables must carry both names.
    for (const wchar_t* language : {L"041104B0", L"040904B0"}) {
        for (const wchar_t* name : {L"FileVersion", L"ProductVersion"}) {
            std::wstring key = std::wstring(L"\\StringFileInfo\\") + language + L"\\" + name;
            // VerQueryValueW hands back a pointer into info and copies nothing, so info must
            // outlive the value.
            wchar_t* value = nullptr;
            UINT length = 0;
            ASSERT_TRUE(
                VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
                << win::narrow(key);
            EXPECT_EQ(win::narrow(value), version) << win::narrow(key);
        }
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The fixed part holds numbers, not text: "1.05" is cut at the dot into "1" and "05", giving 1
    // in the high word and 5 in the low one. "1.5" would give the same pair; only the string
    // comparison above tells them apart.
    size_t dot = version.find('.');
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), std::stoul(version.substr(0, dot)));
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), std::stoul(version.substr(dot + 1)));
}

TEST(Resources, TheManifestAndTheIcon) {
    std::wstring program = program_path();
    // Loaded as data, the program's resources can be read without running any of its code.
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    // Type 24 is RT_MANIFEST, and 1 is the name under which Windows looks for a program's own
    // manifest.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no manifest";
    // The text is copied because the resource lies in the mapped module and is gone after
    // FreeLibrary.
    std::string manifest(static_cast<const char*>(LockResource(LoadResource(module, found))),
                         SizeofResource(module, found));
    FreeLibrary(module);
    for (const char* part : {
             "<requestedExecutionLevel level=\"asInvoker\"",
             // Windows 10 and 11, the newest the manifest can name
             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
             // the system's DPI, as Tk 8.6 itself declares for wish
             "WindowsSettings\">true</dpiAware>",
             "WindowsSettings\">true</longPathAware>",
             "name=\"Microsoft.Windows.Common-Controls\"",
         }) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(manifest.find("PerMonitor"), std::string::npos)
        << "Tk 8.6 does not follow a change of DPI while it runs";
    // With index -1 and no arrays to fill, the call only returns the number of icons.
    EXPECT_GT(ExtractIconExW(program.c_str(), -1, nullptr, nullptr, 0), 0u) << "no icon";
}

}  // namespace
}  // namespace kelbrin
