// Shortcut file bytes into the Shell Link reader: no input may crash it or make it read past
// its buffer; whatever it accepts it writes back unchanged, and a new target set on it is
// read back exactly.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/shell_link_format.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelbrin;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ShellLink link;
    try {
        link = parse_shell_link(bytes);
    } catch (const ShellLinkError&) {
        return 0;
    }
    check(serialize_shell_link(link) == bytes);
    for (const char* codepage : {LINK_ANSI_CODEPAGE, "windows-1252"}) {
        try {
            link_target(link, codepage, "/links");
        } catch (const ShellLinkError&) {
        }
    }
    try {
        set_link_target(link, "D:\\tasks\\260110_a.txt", false);
        set_link_string(link, LinkString::working_dir, "D:\\tasks");
    } catch (const ShellLinkError&) {
        return 0;  // ANSI strings that are not code page 932
    }
    ShellLink changed = parse_shell_link(serialize_shell_link(link));
    check(link_target(changed, LINK_ANSI_CODEPAGE, "/links") == "D:\\tasks\\260110_a.txt");
    return 0;
}
