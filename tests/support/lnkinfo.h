// lnkinfo (liblnk-utils), the independent reader that checks the shortcut files we write.
#pragma once
#include <map>
#include <string>

namespace kelbrin::test {

// What lnkinfo says about a file: its "key : value" lines, and its exit status and error output.
struct LnkInfo {
    std::map<std::string, std::string> fields;
    int status = -1;
    std::string errors;
};

LnkInfo run_lnkinfo(const std::string& file);

// lnkinfo 20181227 (libuna) decodes a surrogate pair 0x3FF too low: it subtracts 0xDFFF, not
// 0xDC00, from the low surrogate. True when either its reading or the exact text is shown.
bool lnkinfo_says(const std::string& shown, const std::string& text);

}  // namespace kelbrin::test
