// The single bytes that Kelbrin reads and writes the same way on every system, whether or not the
// system's code page 932 table (Windows' own, Wine's or glibc's) defines them: U+0080 <-> 0x80,
// and the private-use U+F8F0 to U+F8F3 <-> 0xA0, 0xFD, 0xFE, 0xFF, which Windows writes and reads
// back. Each converter takes the form of the character it works in.
#pragma once

namespace kelbrin {

struct Cp932Extra {
    unsigned char byte;
    char16_t unit;     // the character in UTF-16
    const char* utf8;  // the same character in UTF-8
};

inline constexpr Cp932Extra CP932_EXTRAS[] = {
    {0x80, u'\u0080', "\xC2\x80"},     {0xA0, u'\uF8F0', "\xEF\xA3\xB0"},
    {0xFD, u'\uF8F1', "\xEF\xA3\xB1"}, {0xFE, u'\uF8F2', "\xEF\xA3\xB2"},
    {0xFF, u'\uF8F3', "\xEF\xA3\xB3"},
};

// The extra that `byte` stands for; nullptr when the system's table reads it.
inline const Cp932Extra* cp932_extra_for_byte(unsigned char byte) {
    for (const Cp932Extra& e : CP932_EXTRAS) {
        if (e.byte == byte) return &e;
    }
    return nullptr;
}

}  // namespace kelbrin
