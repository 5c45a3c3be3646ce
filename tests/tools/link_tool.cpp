// Kelbrin's shortcut service from the command line, for the tests that carry shortcuts between
// the Linux and the Windows build:
//   link_tool write SHORTCUT TARGET   makes the shortcut as 回覧 and ｼｮｰﾄｶｯﾄ do
//   link_tool target SHORTCUT OUT     writes the target the shortcut leads to (UTF-8) to OUT
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/shell_link.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include "platform/win/win_text.h"
#endif

namespace {

int run(int argc, char** argv) {
    using namespace kelbrin;
    std::string command = argc == 4 ? argv[1] : "";
    if (command == "write") {
        ShortcutObject link = CreateNewShortCut(argv[2]);
        link.set_target_path(argv[3]);
        if (!is_directory(argv[3])) link.set_working_directory(folder_part(argv[3]));
        link.save();
        return 0;
    }
    if (command == "target") {
        replace_file_atomically(argv[3], CreateShortCut(argv[2]).target_path());
        return 0;
    }
    std::fputs("usage: link_tool write SHORTCUT TARGET | target SHORTCUT OUT\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The arguments as UTF-8, as the program's functions take them.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    for (int i = 0; i < count; ++i) texts.push_back(kelbrin::win::narrow(wide[i]));
    for (auto& text : texts) pointers.push_back(text.data());
    argc = count;
    argv = pointers.data();
#endif
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "link_tool: %s\n", e.what());
        return 1;
    }
}
