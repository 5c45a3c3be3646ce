/*
 * Decodes bytes in a named code page to UTF-8, strictly: malformed or unmapped input gives
 * nullopt, not replacement characters. Code page 932 goes to cp932_decode; other names go through
 * an ICU converter, opened for each call, to UTF-16 and from there to UTF-8.
 */
#include "platform/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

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
    // ICU's default callbacks substitute what they cannot convert and report success; the STOP
    // callbacks turn that into an error status.
    ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    if (U_FAILURE(status)) return nullptr;
    return conv;
}

std::optional<std::u16string> decode_to_utf16(std::string_view bytes, const char* codepage) {
    Converter conv = open_strict(codepage);
    if (!conv) return std::nullopt;
    // One unit for each byte and one for the terminator; a longer result is an overflow error and
    // gives nullopt, not a cut text.
    std::u16string out(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()),
                              bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

std::optional<std::string> codepage_decode(std::string_view bytes, const char* codepage) {
    if (std::strcmp(codepage, CP932) == 0) return cp932_decode(bytes);
    auto utf16 = decode_to_utf16(bytes, codepage);
    if (!utf16) return std::nullopt;
    return utf16_to_utf8(*utf16);
}

}  // namespace kelbrin
