// Times the first diagnostic line of a run on a big log: the log is counted, then the line added.
//   dlog_bench make <file> <megabytes>: writes a log of about that size to <file>
//   dlog_bench write: one line into the log under TMPDIR
//   dlog_bench peak: the same, then prints the peak resident size in KB
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/dlog.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace kelbrin {
namespace {

int make(const std::string& path, size_t megabytes) {
    // Lines in the shapes the program writes, Japanese paths included.
    std::string line = *cp932_encode(
        "26/01/14 09:05:03, 0412, -, done, move, /home/tanaka/ドキュメント/業務/"
        "260120_月次報告書_第3版.xlsx, to, /home/tanaka/ドキュメント/業務/済/2601/"
        "260120_月次報告書_第3版.xlsx\r\n");
    std::string block;
    while (block.size() < (1 << 20)) block += line;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 1;
    for (size_t i = 0; i < megabytes; ++i) std::fwrite(block.data(), 1, block.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace
}  // namespace kelbrin

int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "";
    if (what == "make" && argc == 4)
        return kelbrin::make(argv[2], std::strtoul(argv[3], nullptr, 10));
    if (what != "write" && what != "peak") {
        std::fprintf(stderr, "usage: dlog_bench make <file> <megabytes> | write | peak\n");
        return 2;
    }
    kelbrin::dlog("-, --- start");
    if (what == "peak") {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%ld\n", usage.ru_maxrss);
    }
    return 0;
}
