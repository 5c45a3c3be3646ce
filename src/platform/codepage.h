// Strict code page conversion: nothing is ever replaced by a substitute character. Code page 932
// goes through glibc's iconv on Linux and through Windows' own conversion functions on Windows;
// both give the same bytes, the extras of cp932_extras.h included.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kelbrin {

// Code page 932 is Windows' own table. Writing also takes the nine characters that Linux input
// methods type where Windows types their code page 932 twins (U+301C, U+2016, U+2212, U+00A2,
// U+00A3, U+00AC, U+2014, U+00A5, U+203E): they are written as the twins' bytes, which read
// back as the twins.
inline constexpr const char* CP932 = "cp932";

// UTF-8 to code page 932; nullopt when a character has no code page 932 form or the input is
// not valid UTF-8.
std::optional<std::string> cp932_encode(std::string_view utf8);

// UTF-8 to code page 932 for a line of a log, which must stay one whole line: C0 control
// characters (U+0000 to U+001F) and characters that code page 932 lacks are written as "\xNN"
// (below U+0080), "\uNNNN" or "\UNNNNNNNN" (lower-case hex), a byte that starts no valid UTF-8
// sequence as "\xNN".
std::string cp932_encode_escaped(std::string_view utf8);

// Code page 932 bytes to UTF-8; nullopt when a byte sequence is not defined in code page 932.
std::optional<std::string> cp932_decode(std::string_view bytes);

// True when cp932_decode would take the bytes: every byte sequence is defined in code page 932.
// Much faster than decoding; nothing is converted.
bool cp932_valid(std::string_view bytes);

// cp932_valid over bytes given piece by piece (a double-byte character may straddle two).
class Cp932Checker {
  public:
    void add(std::string_view piece);
    bool valid() const;

  private:
    void check_long_carry();
    bool valid_ = true;
    std::string carry_;  // the bytes after the last single-byte character so far
};

// The first byte of a code page 932 double-byte character, on every system; CR and LF are never
// a second byte.
inline constexpr bool is_cp932_lead_byte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Bytes in `codepage` to UTF-8, strictly: CP932, or a converter name. Linux takes any ICU name;
// Windows only "windows-<n>" and "cp<n>" (its code page <n>), and nullopt for any other name.
std::optional<std::string> codepage_decode(std::string_view bytes, const char* codepage);

// UTF-8 to UTF-16 code units and back; invalid UTF-8 becomes U+FFFD, lone surrogates too.
std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);
#ifdef _WIN32
// The same with Windows' wide strings, whose wchar_t units are UTF-16.
std::wstring utf8_to_wide(std::string_view utf8);
std::string wide_to_utf8(std::wstring_view utf16);
#endif

// The code points of a UTF-8 text; a byte that starts no valid sequence gives U+FFFD.
std::u32string utf8_to_code_points(std::string_view utf8);
std::string code_points_to_utf8(std::u32string_view code_points);

// True when the text is valid UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view text);

// The text with each byte that starts no valid UTF-8 sequence written as "\xNN" (lower-case
// hex), so that a name which is not text can be shown in a line of text.
std::string escape_invalid_utf8(std::string_view text);

}  // namespace kelbrin
