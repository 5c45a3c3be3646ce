// Helpers for the Windows tests: other programs run to the end.
#pragma once
#include <string>

namespace kelbrin::test {

struct RunResult {
    unsigned long exit_code;
    std::string output;  // standard output and error, as the program wrote them
};

// Runs the command line (UTF-8) without a console window and waits for its end.
RunResult run(const std::string& command_line);

}  // namespace kelbrin::test
