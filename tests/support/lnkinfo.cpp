/*
 * Runs the external lnkinfo command on a shortcut file and splits its output into fields for tests
 * to look up, with a comparison that allows for how it reads surrogate pairs.
 */
#include "support/lnkinfo.h"

#include <cstdio>
#include <sstream>

#include "platform/codepage.h"
#include "support/test_support.h"

namespace kelbrin::test {

LnkInfo run_lnkinfo(const std::string& file) {
    TempDir scratch;  // not beside the file: tests list the file's folder
    std::string errors_file = scratch / "errors";
    std::string command = "lnkinfo -c windows-932 '" + file + "' 2>'" + errors_file + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    LnkInfo info;
    // A wait status as wait() gives it, not a bare exit code; 0 still means a normal exit with
    // code 0.
    info.status = pclose(pipe);
    info.errors = read_file(errors_file);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        size_t colon = line.find(": ");
        if (colon == line.npos) continue;
        size_t key_start = line.find_first_not_of('\t');
        size_t key_end = line.find_last_not_of("\t ", colon - 1) + 1;
        // The line "\tLocal path\t: C:\a" gives the key "Local path" and the value "C:\a". When a
        // key repeats, emplace keeps the first value.
        info.fields.emplace(line.substr(key_start, key_end - key_start), line.substr(colon + 2));
    }
    return info;
}

bool lnkinfo_says(const std::string& shown, const std::string& text) {
    std::u32string points = utf8_to_code_points(text);
    for (char32_t& c : points) {
        // U+1F600 becomes U+1F201; characters up to U+FFFF need no surrogate pair and stay.
        if (c > 0xFFFF) c -= 0x3FF;
    }
    return shown == text || shown == code_points_to_utf8(points);
}

}  // namespace kelbrin::test
