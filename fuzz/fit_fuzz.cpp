// Fitting any text into a box: the result is never wider than the box, a text that fits stays
// as it is, and a trimmed text is a beginning of the original.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/codepage.h"
#include "tasks/fit.h"

using namespace kelbrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int width = data[0];  // 0 to 255 columns
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Bytes that are not UTF-8 are shown as U+FFFD: the fitted texts are valid UTF-8 always.
    std::string shown = code_points_to_utf8(utf8_to_code_points(text));
    size_t code_points = utf8_to_code_points(text).size();

    int full = str_width(text);
    FUZZ_CHECK(full >= static_cast<int>(code_points) && full <= 2 * static_cast<int>(code_points));

    std::string head = trim_to_width(text, width);
    FUZZ_CHECK(is_valid_utf8(head));
    FUZZ_CHECK(str_width(head) <= width);
    FUZZ_CHECK(shown.starts_with(head));
    FUZZ_CHECK(head == shown || str_width(head) + 2 > width);  // stops only at a misfit

    std::string fitted = shrink_text(text, width);
    FUZZ_CHECK(is_valid_utf8(fitted));
    FUZZ_CHECK(str_width(fitted) <= width);
    if (full <= width) FUZZ_CHECK(fitted == shown);
    return 0;
}
