// Kelbrin's code page 932 agrees with Windows' own conversion functions, character by character.
#include <gtest/gtest.h>

#include <windows.h>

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

TEST(Codepage932, EveryCharacterEncodesAsWindowsDoes) {
    std::vector<std::string> differences;
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        auto ours = cp932_encode(code_points_to_utf8(std::u32string(1, c)));
        auto theirs = windows_encode(static_cast<char16_t>(c));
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
            auto theirs = windows_decode(bytes);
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
