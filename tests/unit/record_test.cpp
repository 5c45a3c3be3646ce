/*
 * Checks how the settings text is split into fields and joined again, how fields are written out
 * for reading, and how slots and the label are taken from them. The record has 35 fields parted by
 * commas: 32 folder slots, the two chosen folders and the label at index 34.
 */
#include "settings/record.h"

#include <gtest/gtest.h>

#include <string>

namespace kelbrin {
namespace {

std::string commas(int n) {
    return std::string(static_cast<size_t>(n), ',');
}

TEST(SettingsText, SplitsAtMost64TimesAndTheLastFieldKeepsItsCommas) {
    // The splits use up 64 commas, giving fields 0 to 64; the last one keeps the other 6 of the 70
    // and the z.
    auto fields = split_settings("a" + commas(70) + "z");
    ASSERT_EQ(fields.size(), 65u);
    EXPECT_EQ(fields[0], "a");
    EXPECT_EQ(fields[63], "");
    EXPECT_EQ(fields[64], commas(6) + "z");
}

TEST(SettingsText, ThirtyFiveFieldsRoundTrip) {
    // The only folder D:/work, chosen in both boxes, label abc: 34 commas in all.
    std::string stored = "D:/work" + commas(32) + "D:/work,D:/work,abc";
    auto fields = split_settings(stored);
    ASSERT_EQ(fields.size(), 35u);
    EXPECT_EQ(fields[0], "D:/work");
    EXPECT_EQ(fields[1], "");
    EXPECT_EQ(fields[32], "D:/work");
    EXPECT_EQ(fields[33], "D:/work");
    EXPECT_EQ(fields[34], "abc");
    EXPECT_EQ(join_settings(fields), stored);
}

TEST(SettingsText, EmptyTextIsOneEmptyField) {
    EXPECT_EQ(split_settings(""), std::vector<std::string>{""});
    EXPECT_EQ(join_settings(std::vector<std::string>(35)), commas(34));
}

TEST(WrittenForm, QuotesAndEscapesEachText) {
    struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"D:/a b", "'D:/a b'"},
        {"a\\b", "'a\\\\b'"},
        {"it's", "\"it's\""},
        {"it's \"x\"", "'it\\'s \"x\"'"},  // both quotes: single, the single one escaped
        {"say \"x\"", "'say \"x\"'"},
        {"t\tn\nr\r", "'t\\tn\\nr\\r'"},
        {"\x01\x7f", "'\\x01\\x7f'"},
        {"\xC2\xA0\xC2\xAD", "'\\xa0\\xad'"},              // no-break space, soft hyphen
        {"\xE2\x80\xA8\xE3\x80\x80", "'\\u2028\\u3000'"},  // line separator, ideographic space
        {"\xEF\xBF\xBF\xEE\x80\x80", "'\\uffff\\ue000'"},  // unassigned, private use
        {"\xF3\xA0\x80\x81", "'\\U000e0001'"},             // a format character above the BMP
        {"済/保留/ｼｮｰﾄｶｯﾄ/é", "'済/保留/ｼｮｰﾄｶｯﾄ/é'"},
    };
    for (const auto& c : cases) EXPECT_EQ(written_form({c.text}), "[" + c.written + "]");
}

TEST(WrittenForm, ListsFieldsBetweenBrackets) {
    EXPECT_EQ(written_form({}), "[]");
    EXPECT_EQ(written_form({"a", "", "b"}), "['a', '', 'b']");
    std::string empty_slots = "''";
    // Starts at 1 because the first slot is already in the text.
    for (int i = 1; i < 32; ++i) empty_slots += ", ''";
    EXPECT_EQ(written_form(std::vector<std::string>(32)), "[" + empty_slots + "]");
}

TEST(Slots, ReformedIntoCodePointOrderWithEmptyOnesLast) {
    // B (U+0042) comes before a and b (U+0061, U+0062), so case is not folded.
    std::vector<std::string> stored(32);
    stored[3] = "b";
    stored[7] = "B";
    stored[9] = "a/済";
    auto slots = reform_slots(stored);
    ASSERT_EQ(slots.size(), 32u);
    EXPECT_EQ(slots[0], "B");
    EXPECT_EQ(slots[1], "a/済");
    EXPECT_EQ(slots[2], "b");
    EXPECT_EQ(slots[3], "");
    EXPECT_EQ(reform_slots({"x"}).size(), 32u);
}

TEST(Label, IsField34Alone) {
    // 34 fields end at index 33, so the label is missing and reads as empty.
    std::vector<std::string> record(34);
    EXPECT_EQ(label_of_record(record), "");
    record.push_back("abc");
    EXPECT_EQ(label_of_record(record), "abc");
    // Fields after 34 are read and never used: they do not show in the label.
    EXPECT_EQ(label_of_record(split_settings(commas(34) + "abc,x,y")), "abc");
    EXPECT_EQ(label_of_record(split_settings(commas(34) + commas(40))), "");
}

}  // namespace
}  // namespace kelbrin
