// The Shell Link binary format (MS-SHLLINK) as pure code: a shortcut file's parts, read and
// written back byte for byte; a new target (Windows path, POSIX path, folder, web address);
// and the target path read in the order the Windows shell follows.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

namespace kelbrin {

struct ShellLinkError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The ANSI code page of the shortcuts the program writes.
inline constexpr const char* LINK_ANSI_CODEPAGE = CP932;

// LinkFlags bits that the program reads or changes.
inline constexpr uint32_t LINK_HAS_ID_LIST = 0x1;
inline constexpr uint32_t LINK_HAS_LINK_INFO = 0x2;
inline constexpr uint32_t LINK_IS_UNICODE = 0x80;
inline constexpr uint32_t LINK_FORCE_NO_LINK_INFO = 0x100;
inline constexpr uint32_t LINK_HAS_EXP_STRING = 0x200;
inline constexpr uint32_t LINK_HAS_DARWIN_ID = 0x1000;
inline constexpr uint32_t LINK_PREFER_ENVIRONMENT_PATH = 0x2000000;

// The StringData fields, in file order (LinkFlags bits 2 to 6).
enum class LinkString { name, relative_path, working_dir, arguments, icon_location };

// A shortcut file as its parts. A part is present when it holds a value; the LinkFlags bits
// that announce parts follow from presence when writing. Everything unknown stays raw bytes.
struct ShellLink {
    uint32_t flags = LINK_IS_UNICODE;
    uint32_t file_attributes = 0;
    uint64_t creation_time = 0;  // FILETIME, 0 = not set
    uint64_t access_time = 0;
    uint64_t write_time = 0;
    uint32_t file_size = 0;
    int32_t icon_index = 0;
    uint32_t show_command = 1;
    uint16_t hot_key = 0;
    std::string reserved = std::string(10, '\0');
    std::optional<std::string> id_list;                 // the items, ending in 00 00
    std::optional<std::string> link_info;               // the whole LinkInfo structure
    std::array<std::optional<std::string>, 5> strings;  // the characters (UTF-16LE if IsUnicode)
    std::vector<std::string> extra_blocks;              // each whole block, in file order
    std::string tail = std::string(4, '\0');            // terminal block and what follows it
};

// The parts of a shortcut file; throws ShellLinkError at the first size or offset that does
// not fit its enclosing structure. A missing terminal block and trailing bytes are kept.
ShellLink parse_shell_link(std::string_view bytes);

// The file's bytes; gives back exactly what parse_shell_link read.
std::string serialize_shell_link(const ShellLink& link);

// True for a text beginning with "http://" or "https://", in any case.
bool is_web_address(std::string_view text);

// Points the link at `target` (UTF-8): a Windows path with a drive ("D:\..."), a POSIX path
// ("/...") or a web address, kept unchanged; `folder` marks a folder. Drops what described
// the old target. Throws ShellLinkError for any other text and for invalid UTF-8.
void set_link_target(ShellLink& link, std::string_view target, bool folder);

// Sets one StringData field (UTF-8). Throws ShellLinkError for invalid UTF-8 or a text longer
// than 65535 UTF-16 units.
void set_link_string(ShellLink& link, LinkString which, std::string_view text);

// One StringData field as UTF-8, ANSI ones decoded from `ansi_codepage`; nullopt when absent.
std::optional<std::string> link_string(const ShellLink& link, LinkString which,
                                       const char* ansi_codepage);

// The target path: the environment block when preferred or alone, else LinkInfo, the IDList,
// the environment block, the relative path against `link_folder`; "" when none gives one.
// Throws ShellLinkError for a part that is inconsistent or not text in its code page.
std::string link_target(const ShellLink& link, const char* ansi_codepage,
                        std::string_view link_folder);

}  // namespace kelbrin
