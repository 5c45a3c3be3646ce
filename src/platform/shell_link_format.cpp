/*
 * Turns Shell Link bytes into a ShellLink, changes its target and strings, and turns it back into
 * bytes. parse_shell_link cuts the file into raw sections and checks the IDList and LinkInfo on
 * the way, but texts stay undecoded until link_target or link_string asks for them. link_target
 * tries the possible sources in turn; set_link_target builds new ones and drops what described the
 * old target. The flags word ties the parts together, so the setters convert old strings first and
 * serialize_shell_link works out the presence bits afresh. Malformed input ends in a
 * ShellLinkError.
 */
#include "platform/shell_link_format.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/shell_link_places.h"

namespace kelbrin {
namespace {

using namespace std::literals;

// 76 bytes: the last header field, reserved, takes bytes 66 to 75, and the optional sections start
// right after it.
constexpr size_t HEADER_SIZE = 0x4C;
// The sv suffix takes the length from the literal; as a plain C string the value would end at its
// first zero byte.
constexpr auto LINK_CLSID = "\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46"sv;
// Shell folders in GUID byte order: {20D04FE0-3AEA-1069-A2D8-08002B30309D} "My Computer" and
// {871C5380-42A0-1069-A2EA-08002B30309D} the Internet.
constexpr auto MY_COMPUTER = "\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30\x30\x9D"sv;
constexpr auto INTERNET = "\x80\x53\x1C\x87\xA0\x42\x69\x10\xA2\xEA\x08\x00\x2B\x30\x30\x9D"sv;

constexpr uint32_t ENVIRONMENT_BLOCK = 0xA0000001;
constexpr uint32_t FILE_ENTRY_EXTENSION = 0xBEEF0004;
// Extra blocks that describe a target and so go when the target changes: environment,
// tracker, special folder, installer (Darwin) ID, property store, known folder, alternate IDList.
constexpr uint32_t TARGET_BLOCKS[] = {0xA0000001, 0xA0000003, 0xA0000005, 0xA0000006,
                                      0xA0000009, 0xA000000B, 0xA000000C};

constexpr uint32_t ATTRIBUTE_FOLDER = 0x10;
constexpr uint32_t ATTRIBUTE_FILE = 0x20;

[[noreturn]] void bad(std::string_view what) {
    throw ShellLinkError("invalid shortcut: " + std::string(what));
}

// Bounds-checked little-endian reads inside one structure, named in errors.
struct View {
    std::string_view bytes;
    const char* what;

    std::string_view sub(size_t at, size_t n) const {
        // The two tests avoid computing at + n, which could wrap. With 10 bytes, at 4 and n
        // 0xFFFFFFFF, the second compares n with 6 and throws.
        if (at > bytes.size() || n > bytes.size() - at) bad(std::string(what) + " overruns");
        return bytes.substr(at, n);
    }
    uint32_t uint(size_t at, size_t n) const {
        std::string_view s = sub(at, n);
        uint32_t value = 0;
        // Goes from the last byte down, so the bytes 4C 00 give 0, then 0x4C. The result has 32
        // bits, so n must not exceed 4; u64 joins two reads.
        for (size_t i = n; i-- > 0;) value = value << 8 | static_cast<uint8_t>(s[i]);
        return value;
    }
    uint8_t u8(size_t at) const { return static_cast<uint8_t>(uint(at, 1)); }
    uint16_t u16(size_t at) const { return static_cast<uint16_t>(uint(at, 2)); }
    uint32_t u32(size_t at) const { return uint(at, 4); }
    uint64_t u64(size_t at) const { return u32(at) | uint64_t{u32(at + 4)} << 32; }
    // The ANSI text from `at` to its NUL.
    std::string_view text(size_t at) const {
        // The min keeps the length from wrapping when `at` lies past the end: it becomes 0, and
        // sub still throws because of `at`.
        std::string_view rest = sub(at, bytes.size() - std::min(at, bytes.size()));
        size_t end = rest.find('\0');
        if (end == rest.npos) bad(std::string(what) + " has a text without end");
        return rest.substr(0, end);
    }
    // The UTF-16LE text from `at` to its NUL.
    std::u16string wide_text(size_t at) const {
        std::u16string out;
        // A text without a NUL cannot run on: u16 throws once fewer than two bytes are left.
        for (uint16_t c; (c = u16(at)) != 0; at += 2) out.push_back(static_cast<char16_t>(c));
        return out;
    }
};

void put(std::string& out, uint64_t value, size_t n) {
    // Lowest byte first, and bits above n bytes are dropped silently. Lengths that go into 16-bit
    // fields are therefore checked beforehand, in with_size16, end_id_list and set_link_string.
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

std::u16string from_le(std::string_view bytes) {
    std::u16string out;
    // Stops before a lone last byte, so an odd length loses that byte instead of reading past the
    // end.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                            static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return out;
}

std::string to_le(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) put(out, c, 2);
    return out;
}

std::u16string utf16_of(std::string_view utf8) {
    if (!is_valid_utf8(utf8)) throw ShellLinkError("not valid UTF-8 for a shortcut");
    return utf8_to_utf16(utf8);
}

std::string decode(std::string_view bytes, const char* codepage) {
    auto text = codepage_decode(bytes, codepage);
    if (!text) throw ShellLinkError(std::string("shortcut text is not in ") + codepage);
    return *text;
}

// base + "\" + suffix, the separator only where the base lacks one and a suffix follows.
std::string join_suffix(std::string base, std::string_view suffix) {
    // "C:\dir" and "a.txt" give "C:\dir\a.txt", "C:\" gets no second backslash, and an empty base
    // leaves the suffix as it is.
    if (!suffix.empty() && !base.empty() && base.back() != '\\') base.push_back('\\');
    return base.append(suffix);
}

// ---- reading ----

// The items of an IDList, each whole with its size field; the list must end in 00 00.
std::vector<std::string_view> id_list_items(std::string_view list) {
    View v{list, "IDList"};
    std::vector<std::string_view> items;
    for (size_t at = 0;;) {
        // The size counts its own two bytes. A list that stops without a zero size makes this read
        // overrun and throw.
        uint16_t size = v.u16(at);
        if (size == 0) return items;
        // Three bytes is the least that holds a type byte after the size. Callers read index 2 of
        // an item without a further check because of this, and the loop is sure to advance.
        if (size < 3) bad("IDList item too small");
        items.push_back(v.sub(at, size));
        at += size;
    }
}

// The LinkInfo's texts, undecoded; validated against the structure's bounds.
struct LinkInfoTexts {
    uint32_t flags = 0;
    bool has_unicode = false;  // header 0x24 or more
    std::string_view base, suffix, net_name, device_name;
    std::optional<std::u16string> base_w, suffix_w, net_name_w, device_name_w;
};

LinkInfoTexts read_link_info(std::string_view info) {
    View v{info, "LinkInfo"};
    LinkInfoTexts t;
    uint32_t header = v.u32(4);
    // Sizes from 0x1D to 0x23 are refused: the two Unicode offsets take bytes 28 to 35, so a
    // header has either neither or both.
    if (header != 0x1C && header < 0x24) bad("LinkInfo header size");
    v.sub(0, header);
    t.flags = v.u32(8);
    t.has_unicode = header >= 0x24;
    if (t.flags & 1) {
        size_t volume = v.u32(12);
        uint32_t volume_size = v.u32(volume);
        if (volume_size < 0x10) bad("VolumeID size");
        v.sub(volume, volume_size);
        t.base = v.text(v.u32(16));
        // An offset of 0 means there is no Unicode copy; base_w then stays empty and the ANSI text
        // is used.
        if (t.has_unicode && v.u32(28) != 0) t.base_w = v.wide_text(v.u32(28));
    }
    if (t.flags & 2) {
        size_t link = v.u32(20);
        // Offsets inside this structure count from its own start, not from the LinkInfo's, so it
        // gets a View of its own, cut to its stated size.
        View net{v.sub(link, v.u32(link)), "CommonNetworkRelativeLink"};
        uint32_t net_flags = net.u32(4);
        size_t net_name = net.u32(8);
        t.net_name = net.text(net_name);
        if (net_flags & 1) t.device_name = net.text(net.u32(12));
        // The fixed fields end at 0x14. A net name that starts later leaves room for the Unicode
        // offsets at 20 and 24, so its position tells whether they exist.
        if (net_name > 0x14) {
            t.net_name_w = net.wide_text(net.u32(20));
            if (net_flags & 1) t.device_name_w = net.wide_text(net.u32(24));
        }
    }
    // The suffix is read whatever the flags say, so a LinkInfo without a valid one is rejected
    // even when it names neither a local nor a network base.
    t.suffix = v.text(v.u32(24));
    if (t.has_unicode && v.u32(32) != 0) t.suffix_w = v.wide_text(v.u32(32));
    return t;
}

std::string link_info_target(std::string_view info, const char* codepage) {
    LinkInfoTexts t = read_link_info(info);
    auto pick = [&](std::string_view ansi, const std::optional<std::u16string>& wide) {
        // A Unicode copy wins wherever it exists, and the ANSI bytes are then not decoded at all,
        // so text foreign to the code page does no harm there.
        return wide ? utf16_to_utf8(*wide) : decode(ansi, codepage);
    };
    std::string suffix = pick(t.suffix, t.suffix_w);
    // A local base comes before a network one when both flags are set.
    if (t.flags & 1) return join_suffix(pick(t.base, t.base_w), suffix);
    if (t.flags & 2) {
        // A device name replaces the share's own name: device "Z:" and suffix "a\b.txt" give
        // "Z:\a\b.txt", while without a device the net name takes its place.
        bool device = !t.device_name.empty() || (t.device_name_w && !t.device_name_w->empty());
        std::string name =
            device ? pick(t.device_name, t.device_name_w) : pick(t.net_name, t.net_name_w);
        return join_suffix(name, suffix);
    }
    return "";
}

bool is_root(std::string_view item, std::string_view clsid) {
    return item.size() >= 20 && static_cast<uint8_t>(item[2]) == 0x1F &&
           item.substr(4, 16) == clsid;
}

// A file entry's long name (its 0xBEEF0004 extension block), else its primary name.
std::string file_entry_name(std::string_view item, const char* codepage) {
    View v{item, "IDList item"};
    // The same bit that file_entry_item sets for a UTF-16 primary name. The name starts at 14,
    // after the 2-byte size and 12 bytes of fixed fields.
    bool unicode = v.u8(2) & 0x04;
    std::string primary = unicode ? utf16_to_utf8(v.wide_text(14)) : decode(v.text(14), codepage);
    // The item's last two bytes hold the extension block's offset. An offset inside the fixed
    // fields, one without room for the signature, or another signature means there is no usable
    // long name, and the primary one serves.
    size_t block = v.u16(item.size() - 2);
    if (block < 14 || block + 8 > item.size() - 2 || v.u32(block + 4) != FILE_ENTRY_EXTENSION) {
        return primary;
    }
    View ext{v.sub(block, v.u16(block)), "file entry extension"};
    uint16_t version = ext.u16(2);
    if (version < 3) return primary;
    // The name moves back as later versions put more fields before it. Versions 3 to 6 use 20, the
    // layout file_entry_item writes.
    size_t name = version >= 9 ? 46 : version == 8 ? 42 : version == 7 ? 38 : 20;
    return utf16_to_utf8(ext.wide_text(name));
}

std::string id_list_target(std::string_view list, const char* codepage) {
    std::vector<std::string_view> items = id_list_items(list);
    // An empty result means a well-formed list of a kind not handled here, and link_target goes on
    // to its next source; a malformed list throws instead.
    if (items.size() == 2 && is_root(items[0], INTERNET)) {
        View uri{items[1], "URI item"};
        if (uri.u8(2) != 0x61 || uri.u16(4) != 0) return "";
        return uri.u8(3) & 0x80 ? utf16_to_utf8(uri.wide_text(8)) : decode(uri.text(8), codepage);
    }
    if (items.size() < 2 || !is_root(items[0], MY_COMPUTER)) return "";
    View volume{items[1], "volume item"};
    if ((volume.u8(2) & 0x71) != 0x21) return "";
    std::string path = decode(volume.text(3), codepage);
    for (size_t i = 2; i < items.size(); ++i) {
        // One item that is not a file entry discards the whole path, because a path without that
        // step would name something else.
        if ((static_cast<uint8_t>(items[i][2]) & 0x70) != 0x30) return "";
        path = join_path(path, file_entry_name(items[i], codepage), PathStyle::windows);
    }
    return path;
}

uint32_t block_signature(std::string_view block) {
    return View{block, "extra block"}.u32(4);
}

std::string environment_target(const ShellLink& link, const char* codepage) {
    for (const std::string& block : link.extra_blocks) {
        // The first environment block decides; later ones are not looked at.
        if (block_signature(block) != ENVIRONMENT_BLOCK) continue;
        View v{block, "environment block"};
        // 788 is 8 bytes of size and signature, 260 of ANSI text and 520 of UTF-16. Both texts sit
        // in fixed fields, so the offsets below need no lookup.
        if (block.size() != 788) bad("environment block size");
        std::u16string wide = from_le(v.sub(268, 520));
        // Without a NUL, find gives npos and min keeps the full length, so a completely filled
        // field is still read.
        wide.resize(std::min(wide.size(), wide.find(u'\0')));
        if (!wide.empty()) return utf16_to_utf8(wide);
        std::string_view ansi = v.sub(8, 260);
        return decode(ansi.substr(0, ansi.find('\0')), codepage);
    }
    return "";
}

// ---- writing ----

std::string with_size16(std::string body) {
    // The size field counts itself, so the body may have at most 65533 bytes.
    if (body.size() + 2 > 0xFFFF) throw ShellLinkError("shortcut target path too long");
    std::string out;
    put(out, body.size() + 2, 2);
    return out + body;
}

std::string end_id_list(const std::string& items) {
    // The limit is for the whole list with its terminator, so a deep path can be refused though
    // each of its items fits.
    if (items.size() + 2 > 0xFFFF) throw ShellLinkError("shortcut target path too long");
    return items + "\0\0"s;
}

std::string root_item(std::string_view sort_index_and_clsid) {
    return "\x14\x00\x1F"s + std::string(sort_index_and_clsid);
}

// A file entry: FAT times 0, the primary name ASCII or (class | 0x04) UTF-16, and the long
// name in a version 3 0xBEEF0004 block whose offset ends the item.
std::string file_entry_item(std::string_view name, bool folder) {
    // Plain ASCII reads the same whatever ANSI code page the reader uses. Other names are written
    // as UTF-16 so that they do not depend on one.
    bool ascii =
        std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    std::u16string wide = utf16_of(name);
    std::string primary = ascii ? std::string(name) + '\0' : to_le(wide) + "\0\0"s;
    // Keeps the extension block at an even offset: "a.tx" and its NUL take 5 bytes and are padded
    // to 6.
    if (primary.size() % 2) primary.push_back('\0');
    std::string head;
    put(head, (folder ? 0x31 : 0x32) | (ascii ? 0 : 0x04), 1);
    head.append(1 + 4 + 4, '\0');  // reserved byte, file size, FAT time
    put(head, folder ? ATTRIBUTE_FOLDER : ATTRIBUTE_FILE, 2);
    std::string ext;
    put(ext, 3, 2);
    put(ext, FILE_ENTRY_EXTENSION, 4);
    ext.append(8, '\0');  // FAT creation and access times
    put(ext, 0x14, 2);
    put(ext, 0, 2);
    ext += to_le(wide) + "\0\0"s;
    // For "a.txt" the head has 12 bytes and the primary name 6, so the block starts at 2 + 12 + 6
    // = 20. The block takes 34 bytes and the item 54, and file_entry_name finds the 20 at offset
    // 52.
    put(ext, 2 + head.size() + primary.size(), 2);
    return with_size16(head + primary + with_size16(ext));
}

std::string windows_id_list(std::string_view path, bool folder) {
    std::string items = root_item("\x50"s + std::string(MY_COMPUTER));
    // The path must have passed has_drive, since its first two characters are taken as the drive.
    // The item is then padded to the 25 bytes its size field states.
    std::string volume = "\x19\x00\x2F"s + std::string(path.substr(0, 2)) + "\\";
    items += volume + std::string(25 - volume.size(), '\0');
    std::vector<std::string_view> names;
    for (size_t at = 2; at < path.size();) {
        size_t end = path.find_first_of("\\/", at);
        if (end == path.npos) end = path.size();
        // Doubled and trailing separators make no items: "C:\a\\b\" gives "a" and "b".
        if (end > at) names.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // Each name but the last must be a folder, whatever the target is: in "C:\a\b.txt" only
        // "b.txt" follows the `folder` argument.
        items += file_entry_item(names[i], folder || i + 1 < names.size());
    }
    return end_id_list(items);
}

std::string web_id_list(std::string_view address) {
    // with_size16 puts two bytes in front, which moves the address to offset 8, where
    // id_list_target reads it. The first two of the four closing zeros are its terminator.
    std::string uri = "\x61\x80\x00\x00\x00\x00"s + to_le(utf16_of(address)) + "\0\0\0\0"s;
    return end_id_list(root_item("\x68"s + std::string(INTERNET)) + with_size16(uri));
}

// The code page 932 form of a text, "?" for each character it lacks.
std::string cp932_or_question_marks(std::string_view utf8) {
    // Goes character by character only when the whole text cannot be encoded, so one foreign
    // character costs one "?" and not the entire path.
    if (auto whole = cp932_encode(utf8)) return *whole;
    std::string out;
    for (char32_t c : utf8_to_code_points(utf8)) {
        out += cp932_encode(code_points_to_utf8(std::u32string(1, c))).value_or("?");
    }
    return out;
}

// True when the code page 932 form of the text reads back as the same text: not so for a
// character written as its Windows twin (U+301C as U+FF5E's bytes).
bool cp932_lossless(std::string_view utf8) {
    auto bytes = cp932_encode(utf8);
    return bytes && cp932_decode(*bytes) == utf8;
}

// LinkInfo with a VolumeID of this drive type, an empty label and the whole path as the
// local base path; with Unicode copies (header 0x24) when asked.
std::string local_link_info(std::string_view path, uint32_t drive_type, bool unicode) {
    uint32_t header = unicode ? 0x24 : 0x1C;
    std::string volume;
    put(volume, 0x11, 4);
    put(volume, drive_type, 4);
    put(volume, 0, 4);
    put(volume, 0x10, 4);
    volume.push_back('\0');
    std::string base = cp932_or_question_marks(path) + '\0';
    std::string base_w = to_le(utf16_of(path)) + "\0\0"s;
    size_t base_at = header + volume.size();
    size_t suffix_at = base_at + base.size();
    // The extra NUL is the empty suffix that a LinkInfo must have. With path "C:\a" and no
    // Unicode, the base is at 28 + 17 = 45, the suffix at 45 + 5 = 50, and the total size is 51.
    std::string body = volume + base + '\0';
    if (unicode) body += base_w + "\0\0"s;
    std::string out;
    put(out, header + body.size(), 4);
    put(out, header, 4);
    put(out, 1, 4);
    put(out, header, 4);
    put(out, base_at, 4);
    put(out, 0, 4);
    put(out, suffix_at, 4);
    if (unicode) {
        // The Unicode base follows the one-byte empty suffix, and its own empty suffix follows it.
        // These two offsets are what makes the header 0x24 long instead of 0x1C.
        put(out, suffix_at + 1, 4);
        put(out, suffix_at + 1 + base_w.size(), 4);
    }
    return out + body;
}

bool has_drive(std::string_view path) {
    char drive = path.empty() ? '\0' : path[0];
    // "C:" alone and "C:a" are refused, because a separator must follow the colon.
    return path.size() >= 3 && ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')) &&
           path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// Old ANSI strings become UTF-16 before the link is changed, so that one IsUnicode fits all.
void make_unicode(ShellLink& link) {
    if (link.flags & LINK_IS_UNICODE) return;
    // Works on a copy, so that a string that cannot be decoded throws before the link has changed;
    // a half-converted set would no longer match the flag.
    auto strings = link.strings;
    for (auto& s : strings) {
        if (s) s = to_le(utf8_to_utf16(decode(*s, LINK_ANSI_CODEPAGE)));
    }
    link.strings = std::move(strings);
    link.flags |= LINK_IS_UNICODE;
}

}  // namespace

ShellLink parse_shell_link(std::string_view bytes) {
    View v{bytes, "header"};
    if (v.u32(0) != HEADER_SIZE || v.sub(4, 16) != LINK_CLSID) bad("not a shell link header");
    ShellLink link;
    link.flags = v.u32(20);
    link.file_attributes = v.u32(24);
    link.creation_time = v.u64(28);
    link.access_time = v.u64(36);
    link.write_time = v.u64(44);
    link.file_size = v.u32(52);
    link.icon_index = static_cast<int32_t>(v.u32(56));
    link.show_command = v.u32(60);
    link.hot_key = v.u16(64);
    // This read also proves that all 76 header bytes are present, so the subtraction in the extra
    // block loop cannot wrap even when no section follows.
    link.reserved = v.sub(66, 10);
    View file{bytes, "shortcut file"};
    size_t at = HEADER_SIZE;
    if (link.flags & LINK_HAS_ID_LIST) {
        size_t size = file.u16(at);
        link.id_list = file.sub(at + 2, size);
        // Called only for its checks, as is read_link_info below: a broken structure fails at
        // parsing, not later when the target is asked for.
        id_list_items(*link.id_list);
        at += 2 + size;
    }
    if (link.flags & LINK_HAS_LINK_INFO) {
        link.link_info = file.sub(at, file.u32(at));
        read_link_info(*link.link_info);
        // The LinkInfo's size counts its own field, so nothing is added here, unlike the IDList's
        // 2 bytes.
        at += link.link_info->size();
    }
    size_t unit = link.flags & LINK_IS_UNICODE ? 2 : 1;
    for (size_t i = 0; i < link.strings.size(); ++i) {
        if (!(link.flags & (4u << i))) continue;
        // The count is in characters: 5 in a Unicode link means 10 bytes after the count. Bit 2 of
        // the flags stands for the first string, and the strings follow in bit order.
        link.strings[i] = file.sub(at + 2, file.u16(at) * unit);
        at += 2 + link.strings[i]->size();
    }
    // A block size below 4 is the terminal block; fewer than 4 bytes left means it is missing.
    while (bytes.size() - at >= 4 && file.u32(at) >= 4) {
        size_t size = file.u32(at);
        // Sizes 4 to 7 get past the loop's test but leave no room for the signature that
        // block_signature reads at offset 4.
        if (size < 8) bad("extra block size");
        link.extra_blocks.emplace_back(file.sub(at, size));
        at += size;
    }
    // Keeps the terminal block and whatever follows it as they are, so that saving writes them
    // back unchanged.
    link.tail = bytes.substr(at);
    return link;
}

std::string serialize_shell_link(const ShellLink& link) {
    // Clears the seven presence bits, IDList, LinkInfo and five strings, and sets them again from
    // what the link holds. Setters may therefore add or remove sections without touching these
    // bits; the other flags, with the string encoding, are kept.
    uint32_t flags = link.flags & ~uint32_t{0x7F};
    if (link.id_list) flags |= LINK_HAS_ID_LIST;
    if (link.link_info) flags |= LINK_HAS_LINK_INFO;
    for (size_t i = 0; i < link.strings.size(); ++i) {
        if (link.strings[i]) flags |= 4u << i;
    }
    std::string out;
    put(out, HEADER_SIZE, 4);
    out += LINK_CLSID;
    put(out, flags, 4);
    put(out, link.file_attributes, 4);
    put(out, link.creation_time, 8);
    put(out, link.access_time, 8);
    put(out, link.write_time, 8);
    put(out, link.file_size, 4);
    put(out, static_cast<uint32_t>(link.icon_index), 4);
    put(out, link.show_command, 4);
    put(out, link.hot_key, 2);
    out += link.reserved;
    if (link.id_list) {
        put(out, link.id_list->size(), 2);
        out += *link.id_list;
    }
    if (link.link_info) out += *link.link_info;
    size_t unit = flags & LINK_IS_UNICODE ? 2 : 1;
    for (const auto& s : link.strings) {
        if (!s) continue;
        // Back from bytes to characters, the reverse of the step in parse_shell_link; the unit
        // must come from the same flag as the one written.
        put(out, s->size() / unit, 2);
        out += *s;
    }
    for (const auto& block : link.extra_blocks) out += block;
    return out + link.tail;
}

bool is_web_address(std::string_view text) {
    auto starts = [&](std::string_view scheme) {
        return text.size() >= scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), text.begin(), [](char a, char b) {
                   return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
               });
    };
    return starts("http://") || starts("https://");
}

void set_link_target(ShellLink& link, std::string_view target, bool folder) {
    // The new parts are built in locals, and make_unicode comes before the first change, so a
    // refused target or an undecodable old string leaves the link as it was.
    std::optional<std::string> id_list, link_info;
    uint32_t attributes = folder ? ATTRIBUTE_FOLDER : ATTRIBUTE_FILE;
    if (is_web_address(target)) {
        id_list = web_id_list(target);
        attributes = 0;
    } else if (has_drive(target)) {
        id_list = windows_id_list(target, folder);
        // The ANSI path alone will do when code page 932 gives the same text back; otherwise
        // Unicode copies are added.
        link_info = local_link_info(target, 3, !cp932_lossless(target));
    } else if (!target.empty() && target[0] == '/') {
        bool ascii = std::all_of(target.begin(), target.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        // A path that starts with "/" has no drive to build a volume item from, so LinkInfo alone
        // carries it.
        link_info = local_link_info(target, 0, !ascii);
    } else {
        throw ShellLinkError("cannot make a shortcut to '" + std::string(target) + "'");
    }
    make_unicode(link);
    link.id_list = std::move(id_list);
    link.link_info = std::move(link_info);
    // The old relative path would lead to the old target. A caller who wants a new one must set it
    // after this call, as set_target_path does.
    link.strings[static_cast<size_t>(LinkString::relative_path)].reset();
    std::erase_if(link.extra_blocks, [](const std::string& block) {
        return std::ranges::find(TARGET_BLOCKS, block_signature(block)) != std::end(TARGET_BLOCKS);
    });
    // Left set, these flags would make a reader skip the new LinkInfo or look first for the
    // environment block just removed.
    link.flags &= ~(LINK_FORCE_NO_LINK_INFO | LINK_HAS_EXP_STRING | LINK_HAS_DARWIN_ID |
                    LINK_PREFER_ENVIRONMENT_PATH);
    link.file_attributes = attributes;
    // The target is not examined here, so its old times and size are cleared rather than kept for
    // a different file.
    link.creation_time = link.access_time = link.write_time = 0;
    link.file_size = 0;
}

void set_link_string(ShellLink& link, LinkString which, std::string_view text) {
    std::u16string wide = utf16_of(text);
    // Counted in UTF-16 units, as in the file's 16-bit count field, and tested before anything in
    // the link changes.
    if (wide.size() > 0xFFFF) throw ShellLinkError("shortcut text too long");
    make_unicode(link);
    link.strings[static_cast<size_t>(which)] = to_le(wide);
}

std::optional<std::string> link_string(const ShellLink& link, LinkString which,
                                       const char* ansi_codepage) {
    const auto& s = link.strings[static_cast<size_t>(which)];
    // An absent string gives nullopt, a stored empty one "". The code page matters only for links
    // whose strings are not Unicode.
    if (!s) return std::nullopt;
    if (link.flags & LINK_IS_UNICODE) return utf16_to_utf8(from_le(*s));
    return decode(*s, ansi_codepage);
}

std::string link_target(const ShellLink& link, const char* ansi_codepage,
                        std::string_view link_folder) {
    std::string found;
    bool use_link_info = link.link_info && !(link.flags & LINK_FORCE_NO_LINK_INFO);
    // Environment text comes first only when the link asks for it or has neither other source.
    // After that LinkInfo goes before the IDList, and each step runs only while nothing has been
    // found.
    if ((link.flags & LINK_PREFER_ENVIRONMENT_PATH) || (!link.id_list && !link.link_info)) {
        found = environment_target(link, ansi_codepage);
    }
    if (found.empty() && use_link_info) found = link_info_target(*link.link_info, ansi_codepage);
    if (found.empty() && link.id_list) found = id_list_target(*link.id_list, ansi_codepage);
    // Tried for links that did not prefer it too, once the direct sources have given nothing.
    if (found.empty()) found = environment_target(link, ansi_codepage);
    if (found.empty()) {
        auto relative = link_string(link, LinkString::relative_path, ansi_codepage);
        // The last resort, and the only source that depends on where the shortcut itself lies.
        if (relative && !relative->empty()) found = path_from_link_folder(link_folder, *relative);
    }
    return found;
}

}  // namespace kelbrin
