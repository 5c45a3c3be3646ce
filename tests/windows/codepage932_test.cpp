// Kelbrin's code page 932 agrees with the system's own conversion functions, character by
// character, but for what Kelbrin writes and reads the same way on every system: the nine
// characters written as their code page 932 twins, and the single bytes 0x80, 0xA0 and 0xFD to
// 0xFF, which Windows' table holds and Wine's lacks. tests/unit checks those against Windows' own
// table.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>

#include "platform/codepage.h"

namespace kelbrin {
namespace {

std::optional<std::string> windows_encode(char16_t c) {
    wchar_t wide = static_cast<wchar_t>(c);
    char bytes[4];
    BOOL used_default = FALSE;
    int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, sizeof bytes, nullptr,
                                &used_default);
    if (n <= 0 || used_default) return std::nullopt;
    return std::string(bytes, static_cast<size_t>(n));
}

std::optional<std::u16string> windows_decode(std::string_view bytes) {
    wchar_t wide[4];
    int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(),
                                static_cast<int>(bytes.size()), wide, 4);
    if (n <= 0) return std::nullopt;
    return std::u16string(wide, wide + n);
}

// The twin that each of the nine characters is written as.
char16_t twin_of(char16_t c) {
    static const std::map<char16_t, char16_t> twins = {
        {u'\u301C', u'\uFF5E'}, {u'\u2016', u'\u2225'}, {u'\u2212', u'\uFF0D'},
        {u'\u00A2', u'\uFFE0'}, {u'\u00A3', u'\uFFE1'}, {u'\u00AC', u'\uFFE2'},
        {u'\u2014', u'\u2015'}, {u'\u00A5', u'\\'},     {u'\u203E', u'~'}};
    auto twin = twins.find(c);
    return twin == twins.end() ? c : twin->second;
}

const std::map<unsigned char, char16_t> SINGLE_BYTES = {
    {0x80, u'\u0080'}, {0xA0, u'\uF8F0'}, {0xFD, u'\uF8F1'}, {0xFE, u'\uF8F2'}, {0xFF, u'\uF8F3'}};

std::optional<std::string> expected_encoding(char16_t c) {
    for (const auto& [byte, unit] : SINGLE_BYTES) {
        if (unit == c) return std::string(1, static_cast<char>(byte));
    }
    return windows_encode(twin_of(c));
}

// One or two bytes: a single byte of the list above read as its character, wherever it stands
// alone (not as the second byte of a lead byte's pair).
std::optional<std::u16string> expected_decoding(const std::string& bytes) {
    auto first = static_cast<unsigned char>(bytes[0]);
    if (bytes.size() == 2 && IsDBCSLeadByteEx(932, first)) return windows_decode(bytes);
    std::u16string out;
    for (char byte : bytes) {
        auto single = SINGLE_BYTES.find(static_cast<unsigned char>(byte));
        auto part = single == SINGLE_BYTES.end() ? windows_decode(std::string(1, byte))
                                                 : std::u16string(1, single->second);
        if (!part) return std::nullopt;
        out += *part;
    }
    return out;
}

TEST(Codepage932, EveryCharacterEncodesAsWindowsDoes) {
    std::vector<std::string> differences;
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        auto ours = cp932_encode(code_points_to_utf8(std::u32string(1, c)));
        auto theirs = expected_encoding(static_cast<char16_t>(c));
        if (ours != theirs) differences.push_back(std::to_string(c));
    }
    EXPECT_TRUE(differences.empty()) << differences.size() << " differ, first U+" << std::hex
                                     << (differences.empty() ? 0 : std::stoi(differences[0]));
}

TEST(Codepage932, EveryByteSequenceDecodesAsWindowsDoes) {
    std::vector<unsigned> differences;
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned trail = 0; trail < 257; ++trail) {
            std::string bytes(1, static_cast<char>(lead));
            if (trail < 256) bytes += static_cast<char>(trail);
            if (bytes == std::string(1, '\0')) continue;
            auto ours = cp932_decode(bytes);
            auto theirs = expected_decoding(bytes);
            std::optional<std::string> theirs_utf8;
            if (theirs) theirs_utf8 = utf16_to_utf8(*theirs);
            if (ours != theirs_utf8) differences.push_back(lead * 256 + trail);
        }
    }
    EXPECT_TRUE(differences.empty()) << differences.size() << " differ, first " << std::hex
                                     << (differences.empty() ? 0 : differences[0]);
}

}  // namespace
}  // namespace kelbrin
