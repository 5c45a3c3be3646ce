// Task names with characters that code page 932 converters disagree on: the journal, the
// diagnostic log and a circulated shortcut must name the very file, or leave it out.
#include <cstdint>
#include <cstring>

#include "operations/operations.h"
#include "platform/shell_link.h"
#include "support/gui_support.h"
#include "support/lnkinfo.h"
#include "tk/tcl.h"

namespace kelbrin {
namespace {

using test::journal_entries;
using test::log_messages;
using test::read_file;
using test::write_file;

struct NameCase {
    std::string name;           // the task's file name, UTF-8
    const char* written;        // its code page 932 bytes in the journal and the log; none: no line
    std::string ansi;           // its bytes in the shortcut's ANSI local base path
    uint32_t link_info_header;  // 0x1C: ANSI path only; 0x24: with the Unicode copy
    const char* logged = nullptr;  // without `written`: the name in the log, escaped
};

const NameCase CASES[] = {
    // Windows keeps DEL; IBM's table writes 0x1C, which names another file.
    {"260115_del\x7F.txt", "260115_del\x7F.txt", "260115_del\x7F.txt", 0x1C},
    // Windows writes this private-use character as 0xA0 and reads it back: later entries follow.
    {"260115_pua\uF8F0.txt", "260115_pua\xA0.txt", "260115_pua\xA0.txt", 0x24},
    // Code page 932 lacks U+200B: no entry rather than the name without it, which is another
    // file; the log names it escaped.
    {"260115_zw\u200Bsp.txt", nullptr, "260115_zw?sp.txt", 0x24, "260115_zw\\u200bsp.txt"},
    // What Linux input methods type for 〜 is written as the Windows twin's bytes.
    {"260115_12月〜1月_予定.txt",
     "260115_12\x8C\x8E\x81\x60"
     "1\x8C\x8E_\x97\x5C\x92\xE8.txt",
     "260115_12\x8C\x8E\x81\x60"
     "1\x8C\x8E_\x97\x5C\x92\xE8.txt",
     0x24},
};

uint32_t u32_at(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The last CR LF line of a file, as bytes.
std::string last_line(const std::string& path) {
    std::string text = read_file(path);
    if (text.size() < 2) return "";
    size_t start = text.rfind("\r\n", text.size() - 3);
    return text.substr(start == std::string::npos ? 0 : start + 2);
}

using CodePageNames = test::GuiTest;

TEST_F(CodePageNames, JournalLogAndShortcutNameTheTaskItself) {
    std::string dest = work + "/dest";
    test::make_dirs(dest);
    for (const NameCase& c : CASES) write_file(work + "/" + c.name, "");
    start_on_20_january_2026({work, dest}, work, dest, "");
    test::LauncherStandIn launcher(home / "bin");
    size_t entries = 0;
    int number = 0;
    for (const NameCase& c : CASES) {
        std::string task = work + "/" + c.name;
        SCOPED_TRACE(task);
        pick_task(task);
        size_t log_lines = log_messages().size();

        on_click_exec();  // open

        EXPECT_EQ(launcher.next_launch(), std::vector<std::string>{task});
        if (c.written) {
            std::string path = work + "/" + c.written;  // the folders' names are ASCII
            EXPECT_EQ(log_messages().size(), log_lines + 1);
            EXPECT_TRUE(last_line(test::diagnostic_log_file())
                            .ends_with(", -, done, open, " + path + ", by subprocess\r\n"));
            EXPECT_TRUE(
                last_line(test::journal_file()).ends_with("\t\x8A\x4A\x82\xAD\t" + path + "\r\n"));
            ++entries;
        } else {
            std::string logged = work + "/" + c.logged;
            EXPECT_EQ(
                test::lines_since(log_lines),
                (std::vector<std::string>{"-, done, open, " + logged + ", by subprocess",
                                          "e, journal, entry not written, 開く\\x09" + logged +
                                              ", a character that code page 932 lacks"}));
        }
        EXPECT_EQ(journal_entries().size(), entries);

        std::string link_file = dest + "/" + std::to_string(++number) + ".lnk";
        tcl("proc tk_getSaveFile args {return " + tk::call({"list", link_file}) + "}");
        on_click_kairanLC();
        if (c.written) {
            std::string entry = "\t\x89\xF1\x97\x97\t" + work + "/" + c.written + "\t" + link_file;
            EXPECT_TRUE(last_line(test::journal_file()).ends_with(entry + "\r\n"));
            ++entries;
        }
        EXPECT_EQ(journal_entries().size(), entries);

        ShellLink link = parse_shell_link(read_file(link_file));
        ASSERT_TRUE(link.link_info);
        const std::string& info = *link.link_info;
        EXPECT_EQ(u32_at(info, 4), c.link_info_header);
        EXPECT_EQ(std::string(info.c_str() + u32_at(info, 16)), work + "/" + c.ansi);
        EXPECT_EQ(link_target(link, LINK_ANSI_CODEPAGE, dest), task);
        test::LnkInfo shown = test::run_lnkinfo(link_file);
        EXPECT_TRUE(test::lnkinfo_says(shown.fields["Local path"], task))
            << shown.fields["Local path"];
    }
}

}  // namespace
}  // namespace kelbrin
