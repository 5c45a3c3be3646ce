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

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(utf8_to_code_points("a\xFF"), std::u32string(U"a\uFFFD"));
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16("\xF0\x9F\x98\x80")), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace kelbrin
