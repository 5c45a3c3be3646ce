// cp932_encode_escaped of platform/codepage.h: the same on every system, over cp932_encode.
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>

#include "platform/codepage.h"

namespace kelbrin {
namespace {

// The C0 controls, among them the line ends; DEL stays, as code page 932 holds it and it ends
// no line. The C1 controls have no code page 932 form (U+0080 aside): escaped as lacking.
bool is_control(UChar32 c) {
    return c >= 0 && c < 0x20;
}

bool has_control(std::string_view text) {
    for (char c : text) {
        if (is_control(static_cast<unsigned char>(c))) return true;
    }
    return false;
}

void append_escape(std::string& out, const char* format, unsigned value) {
    char hex[16];
    std::snprintf(hex, sizeof hex, format, value);
    out += hex;
}

void append_code_point_escape(std::string& out, UChar32 c) {
    auto value = static_cast<unsigned>(c);
    append_escape(out, c < 0x80 ? "\\x%02x" : c <= 0xFFFF ? "\\u%04x" : "\\U%08x", value);
}

}  // namespace

std::string cp932_encode_escaped(std::string_view utf8) {
    // Almost every line is plain: one conversion, no pass character by character.
    if (!has_control(utf8)) {
        if (auto whole = cp932_encode(utf8)) return *whole;
    }
    std::string out;
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    int32_t length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            // The first byte of a malformed sequence; the next may start a valid one.
            i = start + 1;
            append_escape(out, "\\x%02x", s[start]);
            continue;
        }
        std::optional<std::string> bytes;
        if (!is_control(c)) {
            bytes = cp932_encode(
                utf8.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
        }
        if (bytes) {
            out += *bytes;
        } else {
            append_code_point_escape(out, c);
        }
    }
    return out;
}

}  // namespace kelbrin
