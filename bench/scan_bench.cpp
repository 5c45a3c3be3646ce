// Runs one scan of a folder under a due filter and prints how many task files it found:
// scan_bench FOLDER FILTER
#include <cstdio>
#include <string>
#include <vector>

#include "tasks/scan.h"

#ifdef _WIN32
#include "platform/win/win_text.h"

// The arguments in UTF-8, as the scan takes them: main's are in the ANSI code page, which
// cannot hold every name.
int wmain(int argc, wchar_t** wargv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(kelbrin::win::narrow(wargv[i]));
#else
int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
#endif
    if (argc != 3) {
        std::fputs("usage: scan_bench FOLDER FILTER\n", stderr);
        return 2;
    }
    auto found = kelbrin::scan_folder(args[1], args[2], kelbrin::local_today());
    std::printf("%zu\n", found.size());
    return 0;
}
