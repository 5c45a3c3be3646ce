// The line of a call's source, for the diagnostic log: as a defaulted parameter, current()
// names the caller's line. std::source_location would do the same, but libstdc++'s header needs
// a compiler built-in that Debian's clang 14 lacks; __builtin_LINE is in GCC and clang alike.
#pragma once

namespace kelbrin {

struct SourceLine {
    unsigned line;
    static constexpr SourceLine current(unsigned line = __builtin_LINE()) { return {line}; }
};

}  // namespace kelbrin
