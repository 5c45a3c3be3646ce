/*
 * Checks how text is measured and shortened in display columns, where East Asian wide and
 * ambiguous characters take two. The tests build on one another: width of one character, then
 * cutting from the left, then shrinking to a head, a marker and a tail. Inputs come from small
 * string builders, so each expected result can be counted by hand.
 */
#include "tasks/fit.h"

#include <gtest/gtest.h>

#include <string>

namespace kelbrin {
namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// "0123456789" repeated: every column shows where it came from.
std::string digits(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>('0' + i % 10);
    return out;
}

TEST(CharWidth, WideFullwidthAndAmbiguousCountTwo) {
    struct {
        char32_t c;
        int width;
    } cases[] = {
        {U'a', 1},          {U'\\', 1},         {U'略', 2}, {U'Ａ', 2},  // fullwidth A
        {U'ｼ', 1},          {U'é', 2},          {U'Ж', 2},  {U'°', 2},   // ambiguous
        {U'→', 2},          {U'\u0301', 2},  // a combining mark that is ambiguous counts by itself
        {U'\U0001F600', 2}, {U'\U00010000', 1},  // outside the BMP
        {U'\uFFFD', 2},
    };
    // The cast makes a failure print the code point as a number.
    for (auto c : cases) EXPECT_EQ(char_width(c.c), c.width) << static_cast<unsigned>(c.c);
}

TEST(TrimToWidth, StopsAtTheFirstCharacterThatDoesNotFit) {
    EXPECT_EQ(trim_to_width("abc", 2), "ab");
    EXPECT_EQ(trim_to_width("a略b", 2), "a");  // "b" would fit, but the walk ended at 略
    EXPECT_EQ(trim_to_width("略", 1), "");
    EXPECT_EQ(trim_to_width("abc", 10), "abc");
}

struct FitCase {
    const char* what;
    std::string text;
    int width;
    std::string fitted;
};

TEST(ShrinkText, FitsToTheWidthWithHeadMarkerAndTail) {
    const std::string path88 = digits(88);
    const std::string path89 = digits(89);
    const std::string wide_at_16 = digits(15) + "略" + digits(100);
    // Head up to 16 columns, marker 8, tail the rest: 89 digits at width 88 give 16 + 8 + 64, so
    // the tail starts at 89 - 64 = 25. With a wide character across columns 16 and 17 the head
    // stops at 15 and the tail gains a column, 65. At width 20, head and marker would already need
    // 24, so the text is only cut.
    const FitCase cases[] = {
        {"fits exactly", path88, 88, path88},
        {"one column over", path89, 88, path89.substr(0, 16) + " ..略.. " + path89.substr(25)},
        {"to 64", path89, 64, path89.substr(0, 16) + " ..略.. " + path89.substr(49)},
        {"wide character straddling column 16", wide_at_16, 88,
         digits(15) + " ..略.. " + wide_at_16.substr(wide_at_16.size() - 65)},
        {"ambiguous letters count two", repeat("é", 44), 88, repeat("é", 44)},
        {"ambiguous letters, one too many", repeat("Ж", 45), 88,
         repeat("Ж", 8) + " ..略.. " + repeat("Ж", 32)},
        {"a wide character that does not fit ends the tail", "a" + repeat("b", 30) + "略cd", 27,
         "a" + repeat("b", 15) + " ..略.. " + "cd"},
        {"no room for a tail", digits(40), 20, digits(20)},
        {"bytes that are not UTF-8 show as U+FFFD", "a\xFF", 88, "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::string fitted = shrink_text(c.text, c.width);
        EXPECT_EQ(fitted, c.fitted) << c.what;
        // Not every result fills the width: "cd" leaves one column of 27 unused, because the wide
        // character before it needs two.
        EXPECT_LE(str_width(fitted), c.width) << c.what;
    }
}

}  // namespace
}  // namespace kelbrin
