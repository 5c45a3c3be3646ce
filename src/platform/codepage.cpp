#include "platform/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <cstdint>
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
