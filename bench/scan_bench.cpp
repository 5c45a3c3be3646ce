// Runs one scan of a folder under a due filter and prints how many task files it found:
// scan_bench FOLDER FILTER
#include <cstdio>

#include "tasks/scan.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: scan_bench FOLDER FILTER\n", stderr);
        return 2;
    }
    auto found = kelbrin::scan_folder(argv[1], argv[2], kelbrin::local_today());
    std::printf("%zu\n", found.size());
    return 0;
}
