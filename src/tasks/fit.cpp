/*
 * Measures text in display columns and shortens what is too wide. UTF-8 is decoded first, so a cut
 * never splits a code point's bytes. shrink_text joins head_of and tail_of around a marker, while
 * trim_to_width uses head_of alone.
 */
#include "tasks/fit.h"

#include <unicode/uchar.h>

#include "platform/codepage.h"

namespace kelbrin {
namespace {

constexpr int HEAD_WIDTH = 16;
constexpr std::string_view MARKER = " ..略.. ";
// Must match MARKER as char_width counts it: two spaces, four dots and one two-column character.
constexpr int MARKER_WIDTH = 8;

int width_of(std::u32string_view text) {
    int width = 0;
    for (char32_t c : text) width += char_width(c);
    return width;
}

std::u32string head_of(std::u32string_view text, int width) {
    std::u32string out;
    int used = 0;
    for (char32_t c : text) {
        if (used + char_width(c) > width) break;
        used += char_width(c);
        out.push_back(c);
    }
    return out;
}

std::u32string tail_of(std::u32string_view text, int width) {
    int used = 0;
    size_t start = text.size();
    while (start > 0 && used + char_width(text[start - 1]) <= width) {
        used += char_width(text[start - 1]);
        --start;
    }
    return std::u32string(text.substr(start));
}

}  // namespace

int char_width(char32_t c) {
    switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH)) {
        case U_EA_FULLWIDTH:
        case U_EA_WIDE:
        case U_EA_AMBIGUOUS:
            return 2;
        default:
            return 1;
    }
}

int str_width(std::string_view utf8) {
    return width_of(utf8_to_code_points(utf8));
}

std::string trim_to_width(std::string_view utf8, int width) {
    return code_points_to_utf8(head_of(utf8_to_code_points(utf8), width));
}

std::string shrink_text(std::string_view utf8, int width) {
    std::u32string text = utf8_to_code_points(utf8);
    if (width_of(text) <= width) return code_points_to_utf8(text);
    std::u32string head = head_of(text, HEAD_WIDTH);
    // A two-column character that misses the edge leaves a 15-column head, and the tail gains that
    // column. With a full head, width 40 leaves 40 - 16 - 8 = 16.
    int room = width - width_of(head) - MARKER_WIDTH;
    // At width 24 a full head leaves no room for a tail, so the text is cut without a marker.
    if (room <= 0) return code_points_to_utf8(head_of(text, width));
    return code_points_to_utf8(head) + std::string(MARKER) +
           code_points_to_utf8(tail_of(text, room));
}

}  // namespace kelbrin
