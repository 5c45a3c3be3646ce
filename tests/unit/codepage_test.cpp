#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace kelbrin {
namespace {

TEST(Cp932, RoundTripsJapaneseAndBackslash) {
    std::string text = "D:\\作業\\済\\ｼｮｰﾄｶｯﾄ~";
    auto bytes = cp932_encode(text);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->find('\\'), 2u);  // 0x5C stays a backslash
    EXPECT_EQ(cp932_decode(*bytes), text);
}

TEST(Cp932, RefusesWhatItCannotRepresent) {
    EXPECT_FALSE(cp932_encode("caf\xC3\xA9"));       // é
    EXPECT_FALSE(cp932_encode("\xF0\x9F\x98\x80"));  // an emoji
    EXPECT_FALSE(cp932_encode("\xFF"));              // not UTF-8
}

TEST(Cp932, RefusesUndefinedBytes) {
    EXPECT_FALSE(cp932_decode("\x81"));      // lead byte without trail
    EXPECT_FALSE(cp932_decode("\x85\x40"));  // unassigned
    EXPECT_TRUE(cp932_decode("abc\r\n"));
}

// Long enough to be checked in several pieces, with double-byte characters across their seams.
TEST(Cp932, ValidityIsCheckedThroughALongText) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "表ｼ";
    std::string bytes = *cp932_encode(text);
    EXPECT_TRUE(cp932_valid(bytes));
    EXPECT_FALSE(cp932_valid(bytes + "\x85\x40"));  // unassigned, at the very end
    EXPECT_FALSE(cp932_valid(bytes + "\x82"));      // lead byte without trail
    EXPECT_FALSE(cp932_valid("\x85\x40" + bytes));
}

TEST(Cp932, ValidityAgreesWithDecodingForEveryOneAndTwoByteText) {
    for (int first = 0; first < 256; ++first) {
        std::string one(1, static_cast<char>(first));
        ASSERT_EQ(cp932_valid(one), cp932_decode(one).has_value()) << first;
        for (int second = 0; second < 256; ++second) {
            std::string two = one + static_cast<char>(second);
            ASSERT_EQ(cp932_valid(two), cp932_decode(two).has_value()) << first << " " << second;
        }
    }
}

// Windows' own answers (tests/tools/cp932_reference.cpp made them under Wine): the bytes that
// WideCharToMultiByte writes for each BMP code unit, and the UTF-16 that MultiByteToWideChar reads
// from each one- and two-byte sequence; nullopt where Windows refuses.
struct WindowsTable {
    std::vector<std::optional<std::string>> encoded =
        std::vector<std::optional<std::string>>(0x10000);
    std::vector<std::optional<std::u16string>> decoded_single =
        std::vector<std::optional<std::u16string>>(0x100);
    std::vector<std::optional<std::u16string>> decoded_pair =
        std::vector<std::optional<std::u16string>>(0x10000);
};

unsigned hex(const std::string& digits) {
    return static_cast<unsigned>(std::stoul(digits, nullptr, 16));
}

std::string bytes_of_hex(const std::string& digits) {
    std::string out;
    for (size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<char>(hex(digits.substr(i, 2))));
    return out;
}

const WindowsTable& windows_table() {
    static const WindowsTable table = [] {
        WindowsTable t;
        std::ifstream in(KELBRIN_CP932_TABLE);
        EXPECT_TRUE(in) << KELBRIN_CP932_TABLE;
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string key, value;
            fields >> key >> value;
            if (key.starts_with("U+")) {
                if (value != "none") t.encoded[hex(key.substr(2))] = bytes_of_hex(value);
                continue;
            }
            std::optional<std::u16string> units;
            if (value != "invalid") {
                units.emplace();
                do units->push_back(static_cast<char16_t>(hex(value.substr(2))));
                while (fields >> value);
            }
            (key.size() == 2 ? t.decoded_single : t.decoded_pair)[hex(key)] = units;
        }
        return t;
    }();
    return table;
}

// The UTF-8 form of a BMP code unit, surrogates included (which makes the text invalid UTF-8).
std::string utf8_of(unsigned unit) {
    if (unit < 0x80) return std::string(1, static_cast<char>(unit));
    if (unit < 0x800)
        return {static_cast<char>(0xC0 | unit >> 6), static_cast<char>(0x80 | (unit & 0x3F))};
    return {static_cast<char>(0xE0 | unit >> 12), static_cast<char>(0x80 | (unit >> 6 & 0x3F)),
            static_cast<char>(0x80 | (unit & 0x3F))};
}

std::string hex_of(std::string_view bytes) {
    std::string out;
    char digits[3];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        out += digits;
    }
    return out;
}

std::string shown(const std::optional<std::string>& bytes) {
    return bytes ? hex_of(*bytes) : "none";
}

// What Linux input methods type, the code page 932 character Windows types instead, and the bytes
// of that twin: Kelbrin writes the twin's bytes, which read back as the twin.
struct Twin {
    char16_t typed;
    char16_t windows;
    const char* bytes;
};
constexpr Twin TWINS[] = {
    {u'\u301C', u'\uFF5E', "\x81\x60"}, {u'\u2016', u'\u2225', "\x81\x61"},
    {u'\u2212', u'\uFF0D', "\x81\x7C"}, {u'\u00A2', u'\uFFE0', "\x81\x91"},
    {u'\u00A3', u'\uFFE1', "\x81\x92"}, {u'\u00AC', u'\uFFE2', "\x81\xCA"},
    {u'\u2014', u'\u2015', "\x81\x5C"}, {u'\u00A5', u'\u005C', "\x5C"},
    {u'\u203E', u'\u007E', "\x7E"},
};

TEST(Cp932, WritesEveryCharacterAsWindowsDoesAndTheNineTwinsToo) {
    const WindowsTable& windows = windows_table();
    std::vector<std::string> differences;
    for (unsigned unit = 0; unit < 0x10000; ++unit) {
        std::optional<std::string> expected = windows.encoded[unit];
        for (const Twin& twin : TWINS) {
            if (twin.typed == unit) expected = windows.encoded[twin.windows];
        }
        auto written = cp932_encode(utf8_of(unit));
        if (written != expected) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", unit);
            differences.push_back(std::string(code) + " " + shown(written) + ", Windows " +
                                  shown(expected));
        }
    }
    EXPECT_EQ(differences.size(), 0u) << differences.front() << " ...";
}

TEST(Cp932, TwinsAreWrittenAsTheCharactersWindowsTypesAndReadBackAsThem) {
    const WindowsTable& windows = windows_table();
    for (const Twin& twin : TWINS) {
        EXPECT_FALSE(windows.encoded[twin.typed]) << unsigned(twin.typed);  // one way only
        EXPECT_EQ(cp932_encode(utf8_of(twin.typed)), twin.bytes) << unsigned(twin.typed);
        EXPECT_EQ(cp932_decode(twin.bytes), utf8_of(twin.windows)) << unsigned(twin.typed);
    }
}

// Windows writes U+F8F0 to U+F8F3 as 0xA0, 0xFD, 0xFE, 0xFF and reads those bytes back as them
// (its strict mode alone refuses them); a journal holding them must stay readable.
TEST(Cp932, WindowsOwnSingleBytesGoBothWays) {
    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {{"\u0080", "\x80"}, {"\uF8F0", "\xA0"}, {"\uF8F1", "\xFD"},
                 {"\uF8F2", "\xFE"}, {"\uF8F3", "\xFF"}, {"\u007F\u001A\u001C", "\x7F\x1A\x1C"}};
    for (const Case& c : cases) {
        EXPECT_EQ(cp932_encode(c.text), c.bytes) << hex_of(c.bytes);
        EXPECT_EQ(cp932_decode(c.bytes), c.text) << hex_of(c.bytes);
        EXPECT_TRUE(cp932_valid(c.bytes)) << hex_of(c.bytes);
    }
}

TEST(Cp932, ReadsEveryOneAndTwoByteSequenceAsWindowsDoes) {
    const WindowsTable& windows = windows_table();
    // A byte alone as Windows reads it, not strictly: the four it writes and reads back included.
    auto single = [&](unsigned byte) -> std::optional<std::u16string> {
        const char16_t back[] = {u'\uF8F0', u'\uF8F1', u'\uF8F2', u'\uF8F3'};
        const unsigned bytes[] = {0xA0, 0xFD, 0xFE, 0xFF};
        for (int i = 0; i < 4; ++i) {
            if (bytes[i] == byte) return std::u16string(1, back[i]);
        }
        return windows.decoded_single[byte];
    };
    auto check = [](std::string bytes, const std::optional<std::u16string>& expected,
                    auto& differences) {
        auto read = cp932_decode(bytes);
        auto wanted = expected ? std::optional(utf16_to_utf8(*expected)) : std::nullopt;
        if (read != wanted) differences.push_back(hex_of(bytes));
    };
    std::vector<std::string> differences;
    for (unsigned first = 0; first < 0x100; ++first) {
        check(std::string(1, static_cast<char>(first)), single(first), differences);
        for (unsigned second = 0; second < 0x100; ++second) {
            auto expected = windows.decoded_pair[first << 8 | second];
            auto a = single(first), b = single(second);
            if (!expected && a && b) expected = *a + *b;
            check({static_cast<char>(first), static_cast<char>(second)}, expected, differences);
        }
    }
    EXPECT_EQ(differences.size(), 0u) << differences.front() << " ...";
}

TEST(Cp932, WhatNeitherTableHoldsFailsAnywhereInTheText) {
    for (const char* c : {"\u00E9", "\u200B", "\uFEFF", "\uFE0F", "\U000E0100", "\U0001F600"}) {
        EXPECT_FALSE(cp932_encode(c)) << c;
        EXPECT_FALSE(cp932_encode(std::string("\u0080表") + c + "ｼ")) << c;
    }
}

// Windows' own characters among glibc's, over a text long enough to need more room while read.
TEST(Cp932, WindowsOwnCharactersMixWithTheRestInLongTexts) {
    std::string text, bytes;
    for (int i = 0; i < 5000; ++i) {
        text += "\u0080表\uF8F3ｼ〜a";
        bytes +=
            "\x80\x95\x5C\xFF\xBC\x81\x60"
            "a";
    }
    EXPECT_EQ(cp932_encode(text), bytes);
    std::string read = *cp932_decode(bytes);
    EXPECT_EQ(read.size(), text.size());  // 〜 reads back as its twin, of the same length
    EXPECT_EQ(cp932_encode(read), bytes);
    EXPECT_FALSE(cp932_decode(bytes + "\x81"));
}

// A log line stays one line and names what it stood for; what code page 932 holds is written as
// the strict conversion writes it (the twins included), escapes and all in one line.
TEST(Cp932, EscapedForALogLineWhatItLacksAndControlCharacters) {
    struct Case {
        std::string text, written;
    } cases[] = {
        {"済 ｼｮｰﾄｶｯﾄ", "\x8d\xcf \xbc\xae\xb0\xc4\xb6\xaf\xc4"},
        {"caf\xC3\xA9 M\xC3\xBCller \xF0\x9F\x8E\x89", "caf\\u00e9 M\\u00fcller \\U0001f389"},
        {"a\tb\r\nc\x7F", "a\\x09b\\x0d\\x0ac\x7F"},
        {"\xFF\xE6\xB8 \xC2\x85", "\\xff\\xe6\\xb8 \\u0085"},  // not UTF-8; a C1 control
        {"12\xE3\x80\x9C\xE2\x80\x8B", "12\x81\x60\\u200b"},   // 〜 as Windows types it
    };
    for (const auto& c : cases) EXPECT_EQ(cp932_encode_escaped(c.text), c.written) << c.text;
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(utf8_to_code_points("a\xFF"), std::u32string(U"a\uFFFD"));
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16("\xF0\x9F\x98\x80")), "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8_to_utf16("a\xFF\xF0\x9F\x98\x80\xE8\x97"), u"a\uFFFD\U0001F600\uFFFD");
    // Lone surrogates, leading and trailing, each become U+FFFD.
    EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', 0xD83D, u'b', 0xDE00}),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
}

TEST(Utf8, EscapesOnlyTheBytesThatStartNoValidSequence) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"260110_\xE9t\xE9.txt", "260110_\\xe9t\\xe9.txt"},  // Latin-1
        {"\x8A\xE8\x97\xB9", "\\x8a\xE8\x97\xB9"},           // a stray byte before a valid kanji
        {"\xE8\x97", "\\xe8\\x97"},                          // a sequence cut short
        {"\xC0\xAF", "\\xc0\\xaf"},                          // an overlong "/"
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},                 // a surrogate
        {"報告 \\x41", "報告 \\x41"},                        // valid text is kept as it is
    };
    for (const auto& c : cases) EXPECT_EQ(escape_invalid_utf8(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace kelbrin
