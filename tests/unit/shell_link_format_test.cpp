/*
 * Checks reading, writing and retargeting of Windows shell links from three sides: stored samples,
 * an outside reader, and bytes spelled out by hand. A link built by new_link is serialized, then
 * either compared at fixed offsets through u16_at and u32_at or parsed again and asked for its
 * target. Reader tests start mostly from samples and alter flags, blocks or single bytes in
 * memory, so the stored files stay as they are. The tests share nothing but the constant sample
 * path, so they can run in any order.
 */
#include "platform/shell_link_format.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/codepage.h"
#include "support/lnkinfo.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

using namespace std::literals;
using test::LnkInfo;
using test::lnkinfo_says;
using test::read_file;
using test::run_lnkinfo;
using test::TempDir;
using test::write_file;

// The trailing slash lets a bare file name be appended directly.
const std::string SAMPLES = std::string(KELBRIN_TESTDATA) + "/lnk/";

// Reads little-endian by starting at the highest byte and shifting down to the lowest: 93 00 00 00
// gives 0x93. at() throws on a short string, so a truncated link fails the test instead of reading
// past the end.
uint32_t u32_at(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 4; i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes.at(at + i));
    return value;
}

// Both bytes pass through uint8_t first; where char is signed, a byte of 0x80 or more would
// otherwise extend its sign over the other half.
uint16_t u16_at(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(at)) |
                                 static_cast<uint8_t>(bytes.at(at + 1)) << 8);
}

// An empty working_dir leaves that string unset, which differs from storing an empty one: the
// field is then absent from the file.
ShellLink new_link(const std::string& target, bool folder, const std::string& working_dir = "") {
    ShellLink link;
    set_link_target(link, target, folder);
    if (!working_dir.empty()) set_link_string(link, LinkString::working_dir, working_dir);
    return link;
}

// Each table row names a sample in cell 0, its expected target in cell 2 and its code page in cell
// 3; cell 1 is not looked at. Serializing must give the same bytes back, so parsing has to keep
// even what link_target does not use.
TEST(ShellLinkSamples, GiveTheirTargetAndTheirOwnBytesBack) {
    std::ifstream table(SAMPLES + "expected.tsv");
    std::string row;
    std::getline(table, row);  // header
    int samples = 0;
    while (std::getline(table, row)) {
        std::vector<std::string> cells;
        std::istringstream fields(row);
        // Splitting this way yields no cell after a final tab, so a row whose fourth column is
        // empty has only three cells and fails the size check below.
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        ASSERT_GE(cells.size(), 4u) << row;
        SCOPED_TRACE(cells[0]);
        // A fourth cell that does not start with "cp" stands for no particular code page, and the
        // sample is read as windows-1252.
        std::string codepage = cells[3].starts_with("cp") ? cells[3] : "windows-1252";
        std::string bytes = read_file(SAMPLES + cells[0]);
        ShellLink link = parse_shell_link(bytes);
        EXPECT_EQ(link_target(link, codepage.c_str(), "/links"), cells[2]);
        EXPECT_EQ(serialize_shell_link(link), bytes);
        ++samples;
    }
    // Without the count, a missing or empty table would run the loop zero times and pass. Adding a
    // sample means raising it.
    EXPECT_EQ(samples, 7);
}

// `what` serves as the trace text and as the name of the .lnk file, so it must be usable as a file
// name. Folder cases leave working_dir empty and expect no such field.
struct WrittenCase {
    const char* what;
    std::string target;
    bool folder;
    std::string working_dir;
};

TEST(ShellLinkWriter, WritesLinksThatLnkinfoReadsExactly) {
    const WrittenCase cases[] = {
        {"ascii", R"(D:\tasks\260110_report.xlsx)", false, R"(D:\tasks)"},
        {"japanese", R"(D:\作業\回覧\260110_報告書.xlsx)", false, R"(D:\作業\回覧)"},
        {"outside cp932", R"(D:\tasks\café ☃\260110_ä.txt)", false, R"(D:\tasks\café ☃)"},
        {"outside the BMP", "D:\\tasks\\\U0001F600\\260110_\U00020BB7.txt", false,
         "D:\\tasks\\\U0001F600"},
        {"mixed separators", R"(D:/tasks\sub\260110_a.txt)", false, R"(D:/tasks\sub)"},
        {"windows folder", R"(D:\tasks\済)", true, ""},
        {"posix ascii", "/home/u/tasks/260110_report.xlsx", false, "/home/u/tasks"},
        {"posix japanese", "/home/u/作業/260110_報告.txt", false, "/home/u/作業"},
        {"posix outside the BMP", "/home/u/\U0001F600/260110_é.txt", false, "/home/u/\U0001F600"},
        {"posix folder", "/home/u/tasks", true, ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShellLink link = new_link(c.target, c.folder, c.working_dir);
        std::string bytes = serialize_shell_link(link);
        std::string file = dir / (std::string(c.what) + ".lnk");
        write_file(file, bytes);
        LnkInfo info = run_lnkinfo(file);
        EXPECT_EQ(info.status, 0);
        EXPECT_EQ(info.errors, "");
        EXPECT_PRED2(lnkinfo_says, info.fields["Local path"], c.target);
        // Counting has to come before the lookup below, because operator[] on a map inserts a
        // missing key.
        EXPECT_EQ(info.fields.count("Working directory"), c.folder ? 0u : 1u);
        EXPECT_PRED2(lnkinfo_says, info.fields["Working directory"], c.working_dir);
        // 0x10 is the Windows directory attribute, 0x20 the archive attribute that plain files
        // get.
        EXPECT_EQ(info.fields["File attribute flags"], c.folder ? "0x00000010" : "0x00000020");

        // Agreement with the outside reader is not enough: our own parser must also find the same
        // target and reproduce the bytes.
        ShellLink read = parse_shell_link(bytes);
        EXPECT_EQ(serialize_shell_link(read), bytes);
        EXPECT_EQ(link_target(read, LINK_ANSI_CODEPAGE, dir.path), c.target);
    }
}

TEST(ShellLinkWriter, KeepsAWebAddressUnchangedInAnInternetIdList) {
    // The sample written by Windows for this address holds exactly the IDList we write.
    ShellLink sample = parse_shell_link(read_file(SAMPLES + "12_win10_url_http.lnk"));
    std::string address = "http://go.microsoft.com/fwlink/?LinkID=219472&clcid=0x409";
    ShellLink link = new_link(address, false);
    EXPECT_EQ(link.id_list, sample.id_list);
    // A web address has no volume or local path, so neither LinkInfo nor file attributes are
    // written.
    EXPECT_FALSE(link.link_info);
    EXPECT_EQ(link.file_attributes, 0u);

    std::string odd = "HTTPS://例え.jp/a b?q=\U0001F600#x";
    std::string bytes = serialize_shell_link(new_link(odd, false));
    std::u16string wide = u"HTTPS://例え.jp/a b?q=\U0001F600#x";
    std::string uri;
    // UTF-16, low byte first. The emoji is a surrogate pair, so it adds two units; the 24 units
    // here make 48 bytes.
    for (char16_t c : wide) uri += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    std::string uri_item = "\x61\x80\x00\x00\x00\x00"s + uri + "\0\0\0\0"s;
    // The item's size field counts its own two bytes: 6 + 48 + 4 = 58 bytes of content give 60,
    // stored as 3C 00.
    size_t size = uri_item.size() + 2;
    std::string expected_list =
        "\x14\x00\x1F\x68\x80\x53\x1C\x87\xA0\x42\x69\x10\xA2\xEA\x08\x00"
        "\x2B\x30\x30\x9D"s +
        static_cast<char>(size & 0xFF) + static_cast<char>(size >> 8) + uri_item + "\0\0"s;
    // The header takes 0x4C bytes, then comes the two-byte list size. It includes the closing two
    // zeros: 20 + 2 + 58 + 2 = 82.
    EXPECT_EQ(u16_at(bytes, 0x4C), expected_list.size());
    EXPECT_EQ(bytes.substr(0x4E, expected_list.size()), expected_list);
    EXPECT_EQ(bytes.substr(0x4E + expected_list.size()), "\0\0\0\0"s);  // terminal block only
    EXPECT_EQ(link_target(parse_shell_link(bytes), LINK_ANSI_CODEPAGE, "/"), odd);
}

TEST(ShellLinkWriter, LaysOutHeaderIdListAndLinkInfoAsPublished) {
    std::string bytes =
        serialize_shell_link(new_link(R"(D:\tasks\260110_report.xlsx)", false, R"(D:\tasks)"));
    // Header: size, CLSID, flags IDList | LinkInfo | WorkingDir | IsUnicode, file attributes,
    // zero times and size, icon 0, ShowCommand 1, no hot key, reserved zeros.
    EXPECT_EQ(bytes.substr(0, 20), "\x4C\0\0\0\x01\x14\x02\0\0\0\0\0\xC0\0\0\0\0\0\0\x46"s);
    // 0x80 IsUnicode + 0x10 WorkingDir + 0x02 LinkInfo + 0x01 IDList.
    EXPECT_EQ(u32_at(bytes, 20), 0x93u);
    EXPECT_EQ(u32_at(bytes, 24), 0x20u);
    // Three 8-byte times, the 4-byte file size and the 4-byte icon index make up the 32 bytes.
    EXPECT_EQ(bytes.substr(28, 32), std::string(32, '\0'));
    EXPECT_EQ(u32_at(bytes, 60), 1u);
    EXPECT_EQ(bytes.substr(64, 12), std::string(12, '\0'));

    // IDList: "My Computer", the volume, then "tasks" (folder) and the file, each with its
    // long name in a version 3 extension block whose offset ends the item.
    size_t list_size = u16_at(bytes, 76);
    std::string list = bytes.substr(78, list_size);
    EXPECT_EQ(list.substr(0, 20),
              "\x14\x00\x1F\x50\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30\x30\x9D"s);
    // The volume item is 0x19 = 25 bytes: size, type, "D:\" and 19 zeros. The literal is split
    // before "D" because D is a hex digit and would be taken into the \x2F escape.
    EXPECT_EQ(list.substr(20, 25),
              "\x19\x00\x2F"
              "D:\\"s +
                  std::string(19, '\0'));
    // 20 bytes of "My Computer" plus 25 of the volume. Each later item is found by adding the size
    // of the one before, so a wrong size field derails the rest of the walk.
    size_t at = 45;
    for (auto [name, cls] : {std::pair{"tasks"s, 0x31}, {"260110_report.xlsx"s, 0x32}}) {
        SCOPED_TRACE(name);
        std::string item = list.substr(at, u16_at(list, at));
        EXPECT_EQ(static_cast<uint8_t>(item[2]), cls);
        EXPECT_EQ(u16_at(item, 12), cls == 0x31 ? 0x10 : 0x20);
        EXPECT_EQ(item.substr(14, name.size() + 1), name + '\0');
        size_t ext = u16_at(item, item.size() - 2);
        // The block starts on an even offset. "tasks" and its zero end at 14 + 6 = 20, already
        // even; the 18-character file name ends at 14 + 19 = 33, so a padding byte must follow.
        EXPECT_EQ(ext % 2, 0u);
        EXPECT_EQ(u16_at(item, ext), item.size() - ext);
        EXPECT_EQ(u16_at(item, ext + 2), 3);
        EXPECT_EQ(u32_at(item, ext + 4), 0xBEEF0004u);
        EXPECT_EQ(u16_at(item, ext + 16), 0x14);
        std::string long_name;
        // Adding a zero byte to each character gives UTF-16 only because both names are ASCII.
        for (char c : name) long_name += {c, '\0'};
        EXPECT_EQ(item.substr(ext + 20, long_name.size() + 2), long_name + "\0\0"s);
        at += item.size();
    }
    EXPECT_EQ(list.substr(at), "\0\0"s);

    // LinkInfo: header 0x1C, VolumeID then local base path, empty common path suffix.
    std::string info = bytes.substr(78 + list_size, u32_at(bytes, 78 + list_size));
    EXPECT_EQ(u32_at(info, 4), 0x1Cu);
    EXPECT_EQ(u32_at(info, 8), 1u);
    EXPECT_EQ(u32_at(info, 12), 0x1Cu);
    EXPECT_EQ(info.substr(0x1C, 0x11), "\x11\0\0\0\x03\0\0\0\0\0\0\0\x10\0\0\0\0"s);
    // The path starts where the VolumeID ends: 0x1C + 0x11 = 0x2D.
    EXPECT_EQ(u32_at(info, 16), 0x2Du);
    EXPECT_EQ(u32_at(info, 20), 0u);
    EXPECT_EQ(info.substr(0x2D), "D:\\tasks\\260110_report.xlsx\0\0"s);
    // The last of the two zeros is the empty suffix. The path has 27 characters, so LinkInfo is 45
    // + 27 + 2 = 74 bytes and the suffix offset is 73.
    EXPECT_EQ(u32_at(info, 24), info.size() - 1);
}

// The longer 0x24 header has room for two more offsets, to the Unicode path and suffix. It is
// expected just where the target does not survive a trip through code page 932, so being outside
// ASCII is not the test: 作業 on a drive keeps the short header.
TEST(ShellLinkWriter, AddsUnicodeCopiesWhenCodePage932LosesCharacters) {
    for (auto [target, unicode] :
         {std::pair{R"(D:\作業\a.txt)"s, false},
          {R"(D:\café\a.txt)"s, true},
          {"D:\\a\x7F.txt"s, false},
          {"D:\\zw\u200Bsp.txt"s, true},
          {R"(D:\12月〜1月_予定.txt)"s, true},  // 〜 reads back as its twin
          {"/home/作業/a.txt"s, true},
          {"/home/u/a.txt"s, false}}) {
        SCOPED_TRACE(target);
        ShellLink link = new_link(target, false);
        const std::string& info = *link.link_info;
        EXPECT_EQ(u32_at(info, 4), unicode ? 0x24u : 0x1Cu);
        // The offset at 12 leads to the VolumeID, whose second field is the drive type: 3 for a
        // fixed disk, 0 (unknown) for a POSIX path, which has no drive and no IDList either.
        EXPECT_EQ(u32_at(info, u32_at(info, 12) + 4), target[0] == '/' ? 0u : 3u);  // drive
        EXPECT_EQ(link.id_list.has_value(), target[0] != '/');
        if (unicode) {
            EXPECT_EQ(u16_at(info, u32_at(info, 32)), 0);  // empty Unicode suffix
        }
        EXPECT_EQ(link_target(link, LINK_ANSI_CODEPAGE, "/"), target);
    }
}

TEST(ShellLinkReader, FollowsTheShellsOrder) {
    // LinkInfo cut off by ForceNoLinkInfo: the IDList's long names give the path, ASCII and
    // UTF-16 primary names alike.
    std::string target = R"(D:\作業\sub\260110_a.txt)";
    ShellLink link = new_link(target, false);
    // Only the flag changes; link_info is still filled in, so link_target has to heed the flag and
    // not just the presence of the data.
    link.flags |= LINK_FORCE_NO_LINK_INFO;
    EXPECT_EQ(link_target(link, LINK_ANSI_CODEPAGE, "/"), target);

    // The environment block when preferred, and as the last resort before the relative path.
    ShellLink calc = parse_shell_link(read_file(SAMPLES + "14_win7_env_block_only_calc.lnk"));
    EXPECT_EQ(link_target(calc, "windows-1252", "/links"), R"(%windir%\system32\calc.exe)");
    // A block holds its size in the first four bytes and its signature in the next four; this
    // signature marks the environment block.
    std::erase_if(calc.extra_blocks,
                  [](const std::string& b) { return u32_at(b, 4) == 0xA0000001; });
    // The relative path's ".." stop at the root, as the Windows shell's do.
    EXPECT_EQ(link_target(calc, "windows-1252", "/links"), "/Windows/System32/calc.exe");
    ShellLink both = parse_shell_link(read_file(SAMPLES + "10_unc_unicode_linkinfo_hdr_0x24.lnk"));
    both.flags |= LINK_PREFER_ENVIRONMENT_PATH;
    EXPECT_EQ(link_target(both, "windows-1252", "/"), "\\\\ޓ\\c\\relay\\说明.txt");

    // A link that describes nothing gives an empty target, not the base folder.
    EXPECT_EQ(link_target(ShellLink{}, LINK_ANSI_CODEPAGE, "/"), "");
}

TEST(ShellLinkReader, RefusesInconsistentFilesAndKeepsLooseEnds) {
    std::string good = read_file(SAMPLES + "01_ms_format_example_c_test_a_txt.lnk");
    // Overwrites bytes in place without changing the length, so each broken case differs from the
    // good sample in one field only.
    auto patched = [&](size_t at, std::string bytes) {
        return good.substr(0, at) + bytes + good.substr(at + bytes.size());
    };
    // Patched numbers are little-endian: FF 7F claims a list of 32767 bytes. A one-byte patch
    // replaces just the low byte, as with the header size 0x20, which lies between the valid 0x1C
    // and 0x24.
    const std::pair<const char*, std::string> broken[] = {
        {"short header", good.substr(0, 60)},
        {"other CLSID", patched(4, "\x02"s)},
        {"IDList past the end", patched(0x4C, "\xFF\x7F"s)},
        {"IDList item past its list", patched(0x4E, "\xFF\x00"s)},
        {"LinkInfo past the end", patched(0x10B, "\xFF\xFF\x00\x00"s)},
        {"LinkInfo header size", patched(0x10B + 4, "\x20"s)},
        {"LinkInfo offset past LinkInfo", patched(0x10B + 16, "\x7F"s)},
        {"string past the end", good.substr(0, 0x14A)},
        {"extra block too small", good.substr(0, 0x167) + "\x05\0\0\0\0\0\0\0"s},
        {"extra block past the end", good.substr(0, 0x1C7) + "\x40\0\0\0\0\0"s},
    };
    for (const auto& [what, bytes] : broken) {
        SCOPED_TRACE(what);
        EXPECT_THROW(parse_shell_link(bytes), ShellLinkError);
    }
    // A file that lacks its last four bytes or has extra ones after its end is accepted, and
    // writing neither completes nor trims it.
    for (std::string loose : {good.substr(0, good.size() - 4), good + "trailing"}) {
        EXPECT_EQ(serialize_shell_link(parse_shell_link(loose)), loose);
    }
}

// Covers paths without a root, a network share, a foreign scheme and bytes that are not UTF-8
// (0xFF, and a lead byte 0xC3 with nothing after it).
TEST(ShellLinkWriter, RefusesTargetsItCannotDescribe) {
    for (std::string target : {"", "relative\\a.txt", "D:", "D:a.txt", R"(\\server\share\a)",
                               "ftp://host/a", "/home/\xFF.txt", "D:\\\xC3"}) {
        SCOPED_TRACE(target);
        ShellLink link;
        EXPECT_THROW(set_link_target(link, target, false), ShellLinkError);
        // A refused target must leave the link untouched, so checks have to come before the first
        // change.
        EXPECT_EQ(serialize_shell_link(link), serialize_shell_link(ShellLink{}));
    }
}

TEST(ShellLinkWriter, NewTargetReplacesWhatDescribedTheOldOne) {
    std::string bytes = read_file(SAMPLES + "11_cyrillic_cp1251_localbase_plus_suffix.lnk");
    ShellLink link = parse_shell_link(bytes);
    ASSERT_TRUE(link.strings[1]);             // relative path
    ASSERT_EQ(link.extra_blocks.size(), 2u);  // tracker, property store
    set_link_target(link, "/home/u/b.txt", false);
    // Whatever located the old target goes, since readers could still follow it; the icon is the
    // link's own and stays.
    EXPECT_FALSE(link.strings[1]);
    EXPECT_TRUE(link.extra_blocks.empty());
    EXPECT_EQ(link_string(link, LinkString::icon_location, "cp1251"),
              R"(%SystemRoot%\System32\SHELL32.dll)");
    EXPECT_EQ(link.icon_index, 29);
    EXPECT_EQ(link.write_time, 0u);
    ShellLink read = parse_shell_link(serialize_shell_link(link));
    EXPECT_EQ(link_target(read, "cp1251", "/"), "/home/u/b.txt");

    // An ANSI link turns Unicode, its strings kept.
    ShellLink ansi;
    ansi.flags = 0;
    // Stored as code page 932 bytes. Reading it back below under windows-1252 still gives メモ,
    // which works only if the switch to Unicode converted the string and did not merely set the
    // flag.
    ansi.strings[0] = *cp932_encode("メモ");
    set_link_target(ansi, "/a", false);
    EXPECT_TRUE(ansi.flags & LINK_IS_UNICODE);
    EXPECT_EQ(link_string(ansi, LinkString::name, "windows-1252"), "メモ");
}

}  // namespace
}  // namespace kelbrin
