// The UTF-8 and UTF-16 helpers of platform/codepage.h: plain ICU macros, the same on every system.
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>

#include "platform/codepage.h"

namespace kelbrin {
namespace {

// UTF-8 to UTF-16 units of the string's type in one pass.
template <typename Units>
Units utf8_to_units(std::string_view utf8) {
    // No more units than bytes: only a four-byte sequence gives two.
    Units out(utf8.size(), 0);
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    int32_t length = static_cast<int32_t>(utf8.size());
    int32_t used = 0;
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) c = 0xFFFD;
        U16_APPEND_UNSAFE(out.data(), used, c);
    }
    out.resize(static_cast<size_t>(used));
    return out;
}

// UTF-16 units of any 16-bit type to UTF-8 in one pass.
template <typename Unit>
std::string units_to_utf8(std::basic_string_view<Unit> utf16) {
    std::string out;
    out.reserve(utf16.size());
    const Unit* s = utf16.data();
    int32_t length = static_cast<int32_t>(utf16.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(s, i, length, c);
        if (U_IS_SURROGATE(c)) c = 0xFFFD;
        uint8_t buf[4];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buf, n, c);
        out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    }
    return out;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string escape_invalid_utf8(std::string_view text) {
    std::string out;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c >= 0) {
            out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
            continue;
        }
        // U8_NEXT passes over a malformed sequence whole; escape its first byte only and look
        // again from the next, which may start a valid sequence.
        i = start + 1;
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(s[start]));
        out += hex;
    }
    return out;
}

std::u32string utf8_to_code_points(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    int32_t length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string code_points_to_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t c : code_points) {
        uint8_t buf[4];
        int32_t n = 0;
        UChar32 cp = (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? 0xFFFD : UChar32(c);
        U8_APPEND_UNSAFE(buf, n, cp);
        out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view utf8) {
    return utf8_to_units<std::u16string>(utf8);
}

std::string utf16_to_utf8(std::u16string_view utf16) {
    return units_to_utf8(utf16);
}

#ifdef _WIN32
std::wstring utf8_to_wide(std::string_view utf8) {
    return utf8_to_units<std::wstring>(utf8);
}

std::string wide_to_utf8(std::wstring_view utf16) {
    return units_to_utf8(utf16);
}
#endif

}  // namespace kelbrin
