// Code pages through ICU's converters; code page 932 through glibc's iconv converter "CP932",
// which is Windows' table but for the few characters of platform/cp932_extras.h that Windows maps
// and glibc does not. glibc also writes the nine characters that Linux input methods type for
// code page 932 ones.
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/codepage.h"
#include "platform/cp932_extras.h"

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

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using Iconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// Opened once: code page 932 has no shift states, so a converter is reset by each use.
iconv_t converter(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    return cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

iconv_t encoder() {
    static const Iconv cd(converter("CP932", "UTF-8"));
    return cd.get();
}

iconv_t decoder() {
    static const Iconv cd(converter("UTF-8", "CP932"));
    return cd.get();
}

const Cp932Extra* extra_for_utf8(std::string_view rest) {
    for (const Cp932Extra& e : CP932_EXTRAS) {
        if (rest.starts_with(e.utf8)) return &e;
    }
    return nullptr;
}

// Converts `in` with `cd`, at most `growth` output bytes for an input byte. Where iconv stops at
// a unit it cannot take, `on_stop` appends that unit's conversion and gives its length in the
// input, or 0 when there is none and the conversion fails.
template <typename OnStop>
std::optional<std::string> convert(iconv_t cd, std::string_view in, size_t growth, OnStop on_stop) {
    if (!cd) return std::nullopt;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in_at = const_cast<char*>(in.data());
    size_t in_left = in.size();
    std::string out;
    while (true) {
        size_t start = out.size();
        out.resize(start + in_left * growth + 4);
        char* out_at = out.data() + start;
        size_t out_left = out.size() - start;
        size_t result = iconv(cd, &in_at, &in_left, &out_at, &out_left);
        out.resize(static_cast<size_t>(out_at - out.data()));
        if (result != static_cast<size_t>(-1)) return out;
        if (errno != EILSEQ && errno != EINVAL) return std::nullopt;
        size_t taken = on_stop(std::string_view(in_at, in_left), out);
        if (taken == 0) return std::nullopt;
        in_at += taken;
        in_left -= taken;
    }
}

}  // namespace

std::optional<std::string> codepage_decode(std::string_view bytes, const char* codepage) {
    if (std::strcmp(codepage, CP932) == 0) return cp932_decode(bytes);
    auto utf16 = decode_to_utf16(bytes, codepage);
    if (!utf16) return std::nullopt;
    return utf16_to_utf8(*utf16);
}

std::optional<std::string> cp932_encode(std::string_view utf8) {
    if (!is_valid_utf8(utf8)) return std::nullopt;
    // No character is longer in code page 932 than in UTF-8.
    return convert(encoder(), utf8, 1, [](std::string_view rest, std::string& out) -> size_t {
        const Cp932Extra* e = extra_for_utf8(rest);
        if (!e) return 0;
        out.push_back(static_cast<char>(e->byte));
        return std::char_traits<char>::length(e->utf8);
    });
}

std::optional<std::string> cp932_decode(std::string_view bytes) {
    // A byte becomes three UTF-8 bytes at most.
    return convert(decoder(), bytes, 3, [](std::string_view rest, std::string& out) -> size_t {
        const Cp932Extra* e = cp932_extra_for_byte(static_cast<unsigned char>(rest[0]));
        if (!e) return 0;
        out += e->utf8;
        return 1;
    });
}

}  // namespace kelbrin
