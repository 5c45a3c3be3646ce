// The journal's reading of a file: any bytes split into lines the same way the diagnostic log
// counts them, and a journal read in code page 932 can always be written back with its header.
#include <cstdint>
#include <string>

#include "app/dlog.h"
#include "fuzz_check.h"
#include "journal/journal.h"
#include "platform/codepage.h"

using namespace kelbrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto lines = split_lines(bytes);
    FUZZ_CHECK(lines.size() == count_lines(bytes));
    size_t kept_bytes = 0;
    for (std::string_view line : lines) {
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
        kept_bytes += line.size();
    }
    FUZZ_CHECK(kept_bytes <= bytes.size());

    auto carried = carried_lines(lines);
    size_t after_header = lines.size() >= 2 ? lines.size() - 2 : lines.size();
    FUZZ_CHECK(carried.size() == std::min(after_header, LMAX));
    FUZZ_CHECK(carried.empty() || carried.back().data() == lines.back().data());

    auto text = cp932_decode(bytes);
    if (!text) return 0;
    const std::string guide = "file:///usr/share/kelbrin/guide/index.html";
    std::string kept = journal_kept(*text, guide);
    FUZZ_CHECK(kept.starts_with(journal_header(guide)));
    FUZZ_CHECK(kept.ends_with("\r\n"));
    FUZZ_CHECK(count_lines(kept) == 2 + carried_lines(split_lines(*text)).size());
    // The lines carried over were read in code page 932: they never fail to be written back.
    FUZZ_CHECK(cp932_encode(kept).has_value());
    return 0;
}
