/*
 * Turns the settings record from stored comma-separated text into fields and back, and picks the
 * folder slots and the label out of those fields. Stored text goes through split_settings and then
 * slots_of_record, which hands the leading fields to reform_slots; join_settings makes the way
 * back. written_form serves display instead: it quotes and escapes each text.
 */
#include "settings/record.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>

#include "app/program.h"
#include "platform/codepage.h"

namespace kelbrin {

std::vector<std::string> fpath(MAX_FPATH);
std::vector<std::string> settings(2 * MAX_FPATH);

std::vector<std::string> split_settings(std::string_view text) {
    std::vector<std::string> fields;
    size_t start = 0;
    // After 64 commas the loop ends and the last field keeps the remaining text, commas included,
    // so join_settings still rebuilds the same text.
    for (int splits = 0; splits < 2 * MAX_FPATH; ++splits) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) break;
        fields.emplace_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    // Runs even when nothing is left: empty text gives one empty field, and "a," gives "a" and "".
    fields.emplace_back(text.substr(start));
    return fields;
}

std::string join_settings(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        out += fields[i];
    }
    return out;
}

namespace {

bool is_printable(char32_t c) {
    // The plain space is itself a U_SPACE_SEPARATOR, so without this exit it would be escaped like
    // the other spaces.
    if (c == U' ') return true;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return false;
        default:
            return true;
    }
}

std::string escape_code_point(char32_t c) {
    char buffer[16];
    if (c <= 0xFF) {
        std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(c));
    } else if (c <= 0xFFFF) {
        std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
    } else {
        std::snprintf(buffer, sizeof buffer, "\\U%08x", static_cast<unsigned>(c));
    }
    return buffer;
}

std::string quoted_literal(const std::string& text) {
    // Double quotes only when they save escaping: it's becomes "it's", while a text holding both
    // kinds is put in single quotes with its ' escaped.
    char quote =
        (text.find('\'') != std::string::npos && text.find('"') == std::string::npos) ? '"' : '\'';
    std::string out(1, quote);
    for (char32_t c : utf8_to_code_points(text)) {
        if (c == U'\\' || c == static_cast<char32_t>(quote)) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == U'\t') {
            out += "\\t";
        } else if (c == U'\n') {
            out += "\\n";
        } else if (c == U'\r') {
            out += "\\r";
        } else if (!is_printable(c)) {
            out += escape_code_point(c);
        } else {
            out += code_points_to_utf8(std::u32string(1, c));
        }
    }
    out += quote;
    return out;
}

}  // namespace

std::string written_form(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ", ";
        out += quoted_literal(texts[i]);
    }
    out += "]";
    return out;
}

std::vector<std::string> reform_slots(std::vector<std::string> slots) {
    // Empty texts sort before all others, so they leave first and resize puts them back at the
    // end. Duplicates stay.
    std::erase(slots, std::string());
    std::sort(slots.begin(), slots.end());
    // The max means this only ever pads: more than 32 non-empty slots are all kept.
    slots.resize(std::max<size_t>(slots.size(), MAX_FPATH));
    return slots;
}

std::vector<std::string> slots_of_record(const std::vector<std::string>& record) {
    size_t count = std::min<size_t>(record.size(), MAX_FPATH);
    return reform_slots(std::vector<std::string>(record.begin(), record.begin() + count));
}

std::string label_of_record(const std::vector<std::string>& record) {
    // Fields 0 to 31 are slots, 32 and 33 the two folders, which puts the label at 34.
    constexpr size_t label_field = MAX_FPATH + 2;
    return record.size() > label_field ? record[label_field] : "";
}

}  // namespace kelbrin
