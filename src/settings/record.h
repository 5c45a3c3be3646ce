// The settings record: the 32 folder slots, its stored text form and its written form.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kelbrin {

// The folder slots (always 32 texts, non-empty ones first in code-point order).
extern std::vector<std::string> fpath;
// The settings record: 64 empty fields at start, the stored fields after a load,
// 35 fields after a save.
extern std::vector<std::string> settings;

// The stored text split at commas, at most 64 times (so at most 65 fields).
std::vector<std::string> split_settings(std::string_view text);

// The fields joined with single commas.
std::string join_settings(const std::vector<std::string>& fields);

// The list as "['a', 'b']": each text a quoted literal with escapes for the unprintable.
std::string written_form(const std::vector<std::string>& texts);

// The non-empty slots in ascending code-point order, then empty slots up to 32.
std::vector<std::string> reform_slots(std::vector<std::string> slots);

// The folder slots that a stored record holds: its first 32 fields, reformed.
std::vector<std::string> slots_of_record(const std::vector<std::string>& record);

// The label stored in a record: field 34 alone (later fields are never used), or "" without it.
std::string label_of_record(const std::vector<std::string>& record);

}  // namespace kelbrin
