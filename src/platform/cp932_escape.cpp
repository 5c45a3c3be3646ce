// cp932_encode_escaped of platform/codepage.h: the same on every system, over cp932_encode.
#include <cstdio>

#include "platform/codepage.h"

namespace kelbrin {
namespace {

// The C0 controls, among them the line ends; DEL stays, as code page 932 holds it and it ends
// no line. The C1 controls have no code page 932 form (U+0080 aside): escaped as lacking.
bool is_control(char32_t c) {
    return c < 0x20;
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

void append_code_point_escape(std::string& out, char32_t c) {
    auto value = static_cast<unsigned>(c);
    append_escape(out, c < 0x80 ? "\\x%02x" : c <= 0xFFFF ? "\\u%04x" : "\\U%08x", value);
}

}  // namespace

std::string cp932_encode_escaped(std::string_view utf8) {
    // Almost every line is plain: one conversion, no pass character by character.
    if (!has_control(utf8)) {
        if (auto whole = cp932_encode(utf8)) return *whole;
    }
    // Bytes that are not UTF-8 become "\xNN" first; then each character on its own.
    std::string out;
    for (char32_t c : utf8_to_code_points(escape_invalid_utf8(utf8))) {
        std::optional<std::string> bytes;
        if (!is_control(c)) bytes = cp932_encode(code_points_to_utf8(std::u32string_view(&c, 1)));
        if (bytes) {
            out += *bytes;
        } else {
            append_code_point_escape(out, c);
        }
    }
    return out;
}

}  // namespace kelbrin
