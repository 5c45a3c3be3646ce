/*
 * Turns clipboard or drop text into a shortcut's source and name. Each function works on text
 * alone and leaves the disk untouched.
 */
#include "operations/shortcut_creation.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/clock.h"
#include "platform/shell_link_format.h"

namespace kelbrin {

std::string trim_white_space(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // A negative c marks ill-formed bytes, which end the trimming.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    // Stopping at start means that a text of nothing but white space gives "".
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

std::string dropped_source(std::string_view data) {
    // The size test comes first because front() and back() need a non-empty text; "{}" gives "".
    if (data.size() >= 2 && data.front() == '{' && data.back() == '}') {
        data = data.substr(1, data.size() - 2);
    }
    return std::string(data);
}

std::string shortcut_name(const std::string& source, const std::string& prefix, const std::tm& now,
                          PathStyle style) {
    // An address gets the time as its name: prefix "260105_" at 09:30:00 that day gives
    // "260105_260105093000_url.lnk".
    if (is_web_address(source)) return prefix + format_time(now, "%y%m%d%H%M%S") + "_url.lnk";
    return prefix + file_name(source, style) + ".lnk";
}

}  // namespace kelbrin
