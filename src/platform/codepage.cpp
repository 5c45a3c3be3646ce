#include "platform/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kelbrin {
namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open_strict(const char* codepage) {
    UErrorCode status = U_ZERO_ERROR;
    Converter conv(ucnv_open(codepage, &status));
    if (U_FAILURE(status)) return nullptr;
    ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    if (U_FAILURE(status)) return nullptr;
    return conv;
}

std::optional<std::u16string> decode_to_utf16(std::string_view bytes, const char* codepage) {
    Converter conv = open_strict(codepage);
    if (!conv) return std::nullopt;
    std::u16string out(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()),
                              bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<size_t>(n));
    return out;
}

// Whether cp932_decode takes one byte, or a byte with the byte after it: every byte learnt at
// first use, a pair on first sight and kept. A journal holds few distinct characters, so the
// converter is asked some hundred times instead of once a character. Code page 932 characters are
// one or two bytes long, and a byte is either a character alone or the lead byte of a pair.
enum class Unit : uint8_t { unknown, valid, invalid };
Unit pair_units[256 * 256];

Unit decoded_unit(const unsigned char* bytes, size_t length) {
    std::string_view text(reinterpret_cast<const char*>(bytes), length);
    return cp932_decode(text) ? Unit::valid : Unit::invalid;
}

const std::array<Unit, 256>& single_units() {
    static const std::array<Unit, 256> units = [] {
        std::array<Unit, 256> all{};
        for (unsigned b = 0; b < 256; ++b) {
            auto byte = static_cast<unsigned char>(b);
            all[b] = decoded_unit(&byte, 1);
        }
        return all;
    }();
    return units;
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
    std::u16string out;
    out.reserve(utf8.size());
    for (char32_t c : utf8_to_code_points(utf8)) {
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
        points.push_back(U_IS_SURROGATE(c) ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return code_points_to_utf8(points);
}

std::optional<std::string> codepage_decode(std::string_view bytes, const char* codepage) {
    if (std::strcmp(codepage, CP932) == 0) return cp932_decode(bytes);
    auto utf16 = decode_to_utf16(bytes, codepage);
    if (!utf16) return std::nullopt;
    return utf16_to_utf8(*utf16);
}

bool cp932_valid(std::string_view bytes) {
    const std::array<Unit, 256>& singles = single_units();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        if (singles[*p] == Unit::valid) {
            ++p;
            continue;
        }
        if (end - p < 2) return false;
        Unit& pair = pair_units[p[0] << 8 | p[1]];
        if (pair == Unit::unknown) pair = decoded_unit(p, 2);
        if (pair != Unit::valid) return false;
        p += 2;
    }
    return true;
}

}  // namespace kelbrin
