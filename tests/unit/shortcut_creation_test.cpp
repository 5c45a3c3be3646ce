/*
 * Checks the three text steps behind a new shortcut with tables of input and expected result:
 * trimming clipboard text, unwrapping dropped data and building the link's file name. None of them
 * needs the files to exist.
 */
#include "operations/shortcut_creation.h"

#include <gtest/gtest.h>

namespace kelbrin {
namespace {

TEST(ClipboardSource, LosesWhiteSpaceOfAnyKindAtBothEndsOnly) {
    struct Case {
        std::string text, source;
    } cases[] = {
        {"", ""},
        {" \t\r\n\u3000\u00a0\u2028\u0085", ""},
        {"\u3000 /in/memo.txt\r\n", "/in/memo.txt"},
        {"\t/in/a b\u3000c.txt \n", "/in/a b\u3000c.txt"},
        {"\n/in/a.txt\r\n/in/b.txt\r\n", "/in/a.txt\r\n/in/b.txt"},
        {" \xff\xfe \x80 ", "\xff\xfe \x80"},        // not UTF-8: kept, never cut inside
        {"\u200b/in/a\u200b", "\u200b/in/a\u200b"},  // zero width space is no white space
    };
    for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.source) << c.text;
}

// Only the first and last characters count, and both must be braces. Two braced paths therefore
// lose the outermost pair and keep the inner braces, while a braced path followed by a plain one
// stays as it is.
TEST(DroppedSource, LosesOnePairOfEnclosingBraces) {
    struct Case {
        std::string data, source;
    } cases[] = {
        {"/in/memo.txt", "/in/memo.txt"},
        {"{/in/my memo.txt}", "/in/my memo.txt"},
        {"{{/in/x}}", "{/in/x}"},
        {"{/in/a b.txt} {/in/c d.txt}", "/in/a b.txt} {/in/c d.txt"},
        {"{/in/a b.txt} /in/c.txt", "{/in/a b.txt} /in/c.txt"},
        {"{", "{"},
        {"{}", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(dropped_source(c.data), c.source) << c.data;
}

TEST(ShortcutName, IsThePrefixAndTheFileNameOrTheTimeForAWebAddress) {
    std::tm at{};  // 2026-01-14 09:30:12
    // Years count from 1900 and months from 0, so 126 and 0 give the 2601 in 260114093012.
    at.tm_year = 126;
    at.tm_mon = 0;
    at.tm_mday = 14;
    at.tm_hour = 9;
    at.tm_min = 30;
    at.tm_sec = 12;
    struct Case {
        std::string source, prefix, name;
        PathStyle style;
    } cases[] = {
        {"https://example.com/a", "260120_", "260120_260114093012_url.lnk", PathStyle::posix},
        {"https://example.com/a", "260120_abc_", "260120_abc_260114093012_url.lnk",
         PathStyle::posix},
        {"HTTP://EXAMPLE.COM/memo.txt", "260120_", "260120_260114093012_url.lnk", PathStyle::posix},
        {"ftp://example.com/memo.txt", "260120_", "260120_memo.txt.lnk", PathStyle::posix},
        {"D:/in/memo.txt", "260120_", "260120_memo.txt.lnk", PathStyle::windows},
        {R"(D:\in\)", "260120_", "260120_.lnk", PathStyle::windows},
        {"/in/報告 書.txt", "260120_", "260120_報告 書.txt.lnk", PathStyle::posix},
        {"/in/", "260120_", "260120_.lnk", PathStyle::posix},
    };
    // Only http and https, in any letter case, take the time as their name; ftp keeps its file
    // name. A source that ends in a separator has no file name, which leaves the prefix and .lnk.
    for (const auto& c : cases) {
        EXPECT_EQ(shortcut_name(c.source, c.prefix, at, c.style), c.name) << c.source;
    }
}

}  // namespace
}  // namespace kelbrin
