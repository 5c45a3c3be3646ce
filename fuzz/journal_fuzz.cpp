// The journal's reading of a file: any bytes split into lines the same way the diagnostic log
// counts them, and the lines carried over from a valid journal stay valid code page 932.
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

    // mlog carries the lines over as read, only from a journal that is valid code page 932.
    if (!cp932_decode(bytes)) return 0;
    const std::string header = *cp932_encode(journal_header("file:///usr/share/kelbrin/guide"));
    std::string storage;
    std::string kept = header + std::string(carried_text(bytes, storage));
    FUZZ_CHECK(kept.starts_with(header));
    FUZZ_CHECK(kept.ends_with("\r\n"));
    FUZZ_CHECK(count_lines(kept) == 2 + carried.size());
    // The lines carried over never fail to be read again: no double-byte character was cut.
    FUZZ_CHECK(cp932_decode(kept).has_value());
    return 0;
}
