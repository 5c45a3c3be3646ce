// The stored text of the settings record: any stored text splits into at most 65 fields that
// join back to it, and its written form is one printable line, whatever the bytes.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/codepage.h"
#include "settings/record.h"

using namespace kelbrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto fields = split_settings(text);
    FUZZ_CHECK(!fields.empty() && fields.size() <= 65);
    FUZZ_CHECK(join_settings(fields) == text);
    for (size_t i = 0; i + 1 < fields.size(); ++i) {
        FUZZ_CHECK(fields[i].find(',') == std::string::npos);
    }

    // The written form goes into a diagnostic line: nothing in it may break or end that line.
    std::string written = written_form(fields);
    FUZZ_CHECK(is_valid_utf8(written));
    FUZZ_CHECK(written.front() == '[' && written.back() == ']');
    for (unsigned char c : written) FUZZ_CHECK(c >= 0x20 && c != 0x7F);

    std::vector<std::string> slots(fields.begin(),
                                   fields.begin() + std::min<size_t>(32, fields.size()));
    auto reformed = reform_slots(slots);
    FUZZ_CHECK(reformed.size() >= 32);
    bool seen_empty = false;
    for (size_t i = 0; i < reformed.size(); ++i) {
        if (reformed[i].empty()) seen_empty = true;
        FUZZ_CHECK(!seen_empty || reformed[i].empty());
        FUZZ_CHECK(i == 0 || reformed[i].empty() || reformed[i - 1] <= reformed[i]);
    }
    std::string label = label_of_record(fields);
    FUZZ_CHECK(fields.size() > 34 || label.empty());
    FUZZ_CHECK(label.find(',') == std::string::npos);
    FUZZ_CHECK(fields.size() != 35 || text.ends_with(label));
    return 0;
}
