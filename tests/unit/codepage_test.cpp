#include "platform/codepage.h"

#include <gtest/gtest.h>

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

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(utf8_to_code_points("a\xFF"), std::u32string(U"a\uFFFD"));
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16("\xF0\x9F\x98\x80")), "\xF0\x9F\x98\x80");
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
