// Reading a log or journal in code page 932: any bytes either fail to decode or give valid
// UTF-8 with the same lines, and everything read can be written back and read again alike.
// Writing a log line: any bytes give one line of code page 932.
#include <cstdint>
#include <string>

#include "app/dlog.h"
#include "fuzz_check.h"
#include "platform/codepage.h"

using namespace kelbrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // Any text, taken as UTF-8, makes one whole line of a log, in code page 932.
    std::string escaped = cp932_encode_escaped(bytes);
    FUZZ_CHECK(escaped.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(cp932_valid(escaped));
    size_t lines = count_lines(bytes);
    FUZZ_CHECK(lines <= bytes.size());
    auto text = cp932_decode(bytes);
    if (!text) return 0;
    FUZZ_CHECK(is_valid_utf8(*text));
    // CR and LF are never the second byte of a double-byte character.
    FUZZ_CHECK(count_lines(*text) == lines);
    // Carried-over lines must never fail to be written again.
    auto again = cp932_encode(*text);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(cp932_decode(*again) == text);
    return 0;
}
