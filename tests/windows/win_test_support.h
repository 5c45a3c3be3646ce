// Helpers for the Windows tests: a fresh folder under %TEMP%, and other programs run to the end.
#pragma once
#include <string>

namespace kelbrin::test {

// A new empty folder below the temporary folder, removed with its content when this ends.
struct TempFolder {
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const;
    std::string path;
};

struct RunResult {
    unsigned long exit_code;
    std::string output;  // standard output and error, as the program wrote them
};

// Runs the command line (UTF-8) without a console window and waits for its end.
RunResult run(const std::string& command_line);

// The whole file's bytes ("" when missing) and a new file's bytes.
std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);

}  // namespace kelbrin::test
