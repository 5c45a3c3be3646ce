// Code pages through Windows' own conversion functions; the UTF helpers as on Linux.
#include <windows.h>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"

namespace kelbrin {
namespace {

// The Windows code page number of a converter name ("windows-1252", "windows-31j", "cp932").
UINT code_page_number(const char* name) {
    // Tested before the prefixes: "windows-31j" also begins with "windows-", and atoi would read
    // 31 from the rest of it.
    if (std::strcmp(name, "windows-31j") == 0) return 932;
    for (const char* prefix : {"windows-", "cp"}) {
        size_t n = std::strlen(prefix);
        if (std::strncmp(name, prefix, n) == 0) return static_cast<UINT>(std::atoi(name + n));
    }
    // 0 marks an unknown name. decode_to_utf16 refuses it, because Windows takes 0 as CP_ACP, the
    // system's own ANSI code page.
    return 0;
}

// Strict: a byte sequence the code page does not define fails the whole text.
std::optional<std::u16string> decode_to_utf16(std::string_view bytes, UINT code_page) {
    // MultiByteToWideChar fails on a length of 0, which would make an empty text look undecodable.
    if (bytes.empty()) return std::u16string();
    if (code_page == 0) return std::nullopt;
    int size = static_cast<int>(bytes.size());
    // One unit per byte to start with; a double-byte character fills one unit for its two bytes,
    // so only the first n units are kept.
    std::wstring out(bytes.size(), L'\0');
    int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, out.data(),
                                static_cast<int>(out.size()));
    if (n <= 0) return std::nullopt;
    return std::u16string(out.begin(), out.begin() + n);
}

}  // namespace

// U8_NEXT moves i past each sequence and gives a negative c for an ill-formed one, such as a
// cut-off sequence or an encoded surrogate. An empty text is valid.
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

// Lenient, unlike is_valid_utf8: an ill-formed sequence becomes U+FFFD and decoding goes on, so a
// caller that must refuse bad input checks first, as cp932_encode does.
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
        // U8_APPEND_UNSAFE checks nothing, so surrogates and values past 0x10FFFF are replaced
        // beforehand; what remains fits the four bytes of buf. U+20AC, for example, gives n = 3.
        UChar32 cp = (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? 0xFFFD : UChar32(c);
        U8_APPEND_UNSAFE(buf, n, cp);
        out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (char32_t c : utf8_to_code_points(utf8)) {
        // Above U+FFFF a character takes two units: U+1F600 becomes D83D DE00.
        if (c > 0xFFFF) {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view utf16) {
    std::u32string points;
    points.reserve(utf16.size());
    const UChar* s = reinterpret_cast<const UChar*>(utf16.data());
    int32_t length = static_cast<int32_t>(utf16.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(s, i, length, c);
        // U16_NEXT joins a proper pair into one code point, so a surrogate still seen here stood
        // alone.
        points.push_back(U_IS_SURROGATE(c) ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return code_points_to_utf8(points);
}

std::optional<std::string> codepage_decode(std::string_view bytes, const char* codepage) {
    auto utf16 = decode_to_utf16(bytes, code_page_number(codepage));
    if (!utf16) return std::nullopt;
    return utf16_to_utf8(*utf16);
}

std::optional<std::string> cp932_decode(std::string_view bytes) {
    return codepage_decode(bytes, "cp932");
}

// With no output buffer the call only counts the units needed, and gives 0 for undefined bytes.
// Empty input is accepted beforehand, since a length of 0 also gives 0.
bool cp932_valid(std::string_view bytes) {
    return bytes.empty() || MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(),
                                                static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

// Strict: no best-fit character, and the default character used means a character has no form.
std::optional<std::string> cp932_encode(std::string_view utf8) {
    if (!is_valid_utf8(utf8)) return std::nullopt;
    if (utf8.empty()) return std::string();
    std::u16string utf16 = utf8_to_utf16(utf8);
    std::wstring wide(utf16.begin(), utf16.end());
    // A code page 932 character takes at most two bytes: "A" followed by U+3042 gets room for 4
    // and uses 3.
    std::string out(wide.size() * 2, '\0');
    BOOL used_default = FALSE;
    int n =
        WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                            out.data(), static_cast<int>(out.size()), nullptr, &used_default);
    // A character without a form does not make the call fail: a default is written and n stays
    // positive, so the flag must be tested too.
    if (n <= 0 || used_default) return std::nullopt;
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace kelbrin
