// Code pages through Windows' own conversion functions.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"
#include "platform/cp932_extras.h"

namespace kelbrin {
namespace {

// The Windows code page number of a converter name ("windows-1252", "cp1251").
UINT code_page_number(const char* name) {
    for (const char* prefix : {"windows-", "cp"}) {
        size_t n = std::strlen(prefix);
        if (std::strncmp(name, prefix, n) == 0) return static_cast<UINT>(std::atoi(name + n));
    }
    return 0;
}

// Appends the bytes in `code_page` to `out` as UTF-16; false when a byte sequence is not defined
// there, as strictness fails the whole text.
bool decode_run(std::string_view bytes, UINT code_page, std::u16string& out) {
    if (bytes.empty()) return true;
    if (code_page == 0) return false;
    int size = static_cast<int>(bytes.size());
    std::wstring wide(bytes.size(), L'\0');
    int n =
        MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), size);
    if (n <= 0) return false;
    out.append(wide.begin(), wide.begin() + n);
    return true;
}

const Cp932Extra* extra_for_unit(char16_t unit) {
    for (const Cp932Extra& e : CP932_EXTRAS) {
        if (e.unit == unit) return &e;
    }
    return nullptr;
}

// The characters Linux input methods type where Windows types a code page 932 character: they
// are written as that character's bytes.
char16_t twin_of(char16_t unit) {
    switch (unit) {
        case u'\u301C':
            return u'\uFF5E';
        case u'\u2016':
            return u'\u2225';
        case u'\u2212':
            return u'\uFF0D';
        case u'\u00A2':
            return u'\uFFE0';
        case u'\u00A3':
            return u'\uFFE1';
        case u'\u00AC':
            return u'\uFFE2';
        case u'\u2014':
            return u'\u2015';
        case u'\u00A5':
            return u'\\';
        case u'\u203E':
            return u'~';
        default:
            return unit;
    }
}

// Code page 932 bytes to UTF-16: the system's table, and the extra single bytes.
std::optional<std::u16string> decode_932(std::string_view bytes) {
    std::u16string out;
    size_t run = 0;
    auto take_run = [&](size_t end) { return decode_run(bytes.substr(run, end - run), 932, out); };
    for (size_t i = 0; i < bytes.size();) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        const Cp932Extra* extra = cp932_extra_for_byte(byte);
        if (extra == nullptr) {
            i += is_cp932_lead_byte(byte) ? 2 : 1;
            continue;
        }
        if (!take_run(i)) return std::nullopt;
        out.push_back(extra->unit);
        run = ++i;
    }
    if (!take_run(bytes.size())) return std::nullopt;
    return out;
}

// Appends the UTF-16 text in code page 932 to `out`; false when a character has no form there.
bool encode_run(std::u16string_view utf16, std::string& out) {
    if (utf16.empty()) return true;
    std::wstring wide(utf16.begin(), utf16.end());
    std::string bytes(wide.size() * 2, '\0');
    BOOL used_default = FALSE;
    int n =
        WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                            bytes.data(), static_cast<int>(bytes.size()), nullptr, &used_default);
    if (n <= 0 || used_default) return false;
    out.append(bytes.data(), static_cast<size_t>(n));
    return true;
}

}  // namespace

std::optional<std::string> codepage_decode(std::string_view bytes, const char* codepage) {
    if (std::strcmp(codepage, CP932) == 0) return cp932_decode(bytes);
    std::u16string utf16;
    if (!decode_run(bytes, code_page_number(codepage), utf16)) return std::nullopt;
    return utf16_to_utf8(utf16);
}

std::optional<std::string> cp932_decode(std::string_view bytes) {
    auto utf16 = decode_932(bytes);
    if (!utf16) return std::nullopt;
    return utf16_to_utf8(*utf16);
}

// Strict: no best-fit character, and the default character used means a character has no form.
std::optional<std::string> cp932_encode(std::string_view utf8) {
    if (!is_valid_utf8(utf8)) return std::nullopt;
    std::u16string utf16 = utf8_to_utf16(utf8);
    for (char16_t& unit : utf16) unit = twin_of(unit);
    std::string out;
    size_t run = 0;
    for (size_t i = 0; i < utf16.size(); ++i) {
        const Cp932Extra* extra = extra_for_unit(utf16[i]);
        if (extra == nullptr) continue;
        if (!encode_run(std::u16string_view(utf16).substr(run, i - run), out)) return std::nullopt;
        out.push_back(static_cast<char>(extra->byte));
        run = i + 1;
    }
    if (!encode_run(std::u16string_view(utf16).substr(run), out)) return std::nullopt;
    return out;
}

}  // namespace kelbrin
