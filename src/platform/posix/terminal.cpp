/*
 * Wraps the standard streams and the argument vector: both writers share one helper that flushes
 * after each text, and colour depends only on whether standard output is a terminal.
 */
#include "platform/terminal.h"

#include <unistd.h>

#include <cstdio>

namespace kelbrin {
namespace {

bool write_all(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
}

}  // namespace

std::vector<std::string> command_arguments(int argc, char** argv) {
    // With argc 0, argv + 1 would lie past argv + argc.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

bool output_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool errors_are_terminal() {
    return isatty(STDERR_FILENO) == 1;
}

bool output_shows_colour() {
    return output_is_terminal();
}

bool write_output(std::string_view text) {
    return write_all(stdout, text);
}

bool write_errors(std::string_view text) {
    return write_all(stderr, text);
}

}  // namespace kelbrin
