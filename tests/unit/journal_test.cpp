/*
 * Checks the journal's text functions on plain strings, then runs mlog and on_click_log against
 * real files and reads back what they leave. The fixture saves the environment, points the user's
 * folders into a temporary one and takes the journal's path from there; TearDown puts the
 * environment back. A test that moves XDG_DATA_HOME and then uses put_journal or lines must take
 * the path again, because both use the stored copy.
 */
#include "journal/journal.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

#include "app/dlog.h"
#include "app/program.h"
#include "platform/codepage.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

using test::exists;
using test::make_dirs;
using test::read_file;
using test::TempDir;
using test::write_file;

const std::string COLUMNS = "日時\t主操作\t対象ファイル\tデータ";

// std::tm counts years from 1900 and months from 0, so 2027 and 3 are stored as 127 and 2.
std::tm local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// ---- the text of the journal, without files ----

TEST(JournalText, CrLfLoneLfAndLoneCrEachEndALine) {
    // A line end closes a line and opens none, so "a\r\n" is one line and an empty text has none.
    // In the last case a lone CR ends "a", CR LF ends an empty line, LF ends "b", another lone CR
    // ends an empty line, and "c" has no end at all.
    struct Case {
        std::string text;
        std::vector<std::string_view> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"\r\n\n\r", {"", "", ""}},
        {"a\r\r\nb\n\rc", {"a", "", "b", "", "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
}

TEST(JournalText, HeaderHoldsTheGuideAddress) {
    EXPECT_EQ(journal_header("file:///g/index.html"),
              "操作ガイド\tfile:///g/index.html\r\n" + COLUMNS + "\r\n");
}

TEST(JournalText, EntryHasAZeroPaddedTwentyFourHourStamp) {
    EXPECT_EQ(journal_entry(local_time(2027, 3, 9, 15, 15, 0), "開く\t/w/270309_a.txt"),
              "27/03/09 15:15:00\t開く\t/w/270309_a.txt\r\n");
    EXPECT_EQ(journal_entry(local_time(2026, 1, 5, 7, 8, 9), "済\t/w/a\t/w/済/2601/a"),
              "26/01/05 07:08:09\t済\t/w/a\t/w/済/2601/a\r\n");
}

// ---- writing entries to the journal file ----

class Journal : public ::testing::Test {
  protected:
    // The environment is saved before it is changed, and the path is taken only afterwards, since
    // journal_path follows the environment.
    void SetUp() override {
        for (const char* name : {"TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME", "PATH"}) {
            const char* value = std::getenv(name);
            if (value) saved_env.emplace_back(name, value);
        }
        test::isolate_user_folders(home / "user");
        dlog_restart();
        path = *journal_path();
        folder = path.substr(0, path.rfind('/'));
    }

    // Later tests in this process make their folders where the system's temporary folder is.
    void TearDown() override {
        // All five are unset first, so a variable that was absent at the start is absent again;
        // the next loop restores the others. The list must match the one in SetUp, or a variable
        // would be lost or left changed.
        for (const char* name : {"TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME", "PATH"}) {
            unsetenv(name);
        }
        for (const auto& [name, value] : saved_env) setenv(name.c_str(), value.c_str(), 1);
    }

    void put_journal(const std::string& bytes) {
        make_dirs(folder);
        write_file(path, bytes);
    }

    // The journal's lines; every line must end in CR LF and the bytes must be code page 932.
    std::vector<std::string> lines() {
        std::string bytes = read_file(path);
        EXPECT_TRUE(bytes.empty() || bytes.ends_with("\r\n"));
        auto decoded = cp932_decode(bytes);
        EXPECT_TRUE(decoded) << "not code page 932";
        std::string text = decoded.value_or("");
        std::vector<std::string> out;
        for (std::string_view line : split_lines(text)) out.emplace_back(line);
        size_t line_ends = 0;
        // split_lines also breaks at a lone CR or LF, so the two counts differ when one slipped
        // in: "a\r\nb\nc\r\n" gives three lines but two pairs. Searching the raw bytes works
        // because the second byte of a double-byte character in code page 932 is never CR or LF.
        for (size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) {
            ++line_ends;
        }
        EXPECT_EQ(line_ends, out.size()) << "a line end other than CR LF";
        return out;
    }

    // The header, then `count` entries "e<number>" under it.
    static std::string full_journal(size_t count) {
        // Only the header needs encoding; the entries are ASCII, which has the same bytes in code
        // page 932.
        std::string out = *cp932_encode(journal_header(guide_address()));
        for (size_t i = 1; i <= count; ++i) out += "e" + std::to_string(i) + "\r\n";
        return out;
    }

    std::vector<std::pair<std::string, std::string>> saved_env;
    TempDir home;
    std::string path;
    std::string folder;
};

TEST_F(Journal, FirstEntryCreatesTheFoldersAndThreeLines) {
    setenv("XDG_DATA_HOME", (home / "no/such/data").c_str(), 1);
    path = *journal_path();
    mlog("済\t/w/260101_a.txt\t/w/済/2601/260101_a.txt");
    auto got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "操作ガイド\t" + guide_address());
    EXPECT_EQ(got[1], COLUMNS);
    std::regex entry(
        R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\t済\t/w/260101_a.txt\t/w/済/2601/260101_a.txt)");
    EXPECT_TRUE(std::regex_match(got[2], entry)) << got[2];
    EXPECT_EQ(path, home / "no/such/data/Ostvale/Kelbrin/logs/Kelbrin.log");
}

TEST_F(Journal, DropsTheFirstTwoLinesAsTheOldHeader) {
    // The old header is found by position, not by content: with two lines or more the first two go
    // whatever they say, so without a header e1 and e2 are lost and e3 stays. A single line is
    // kept.
    struct Case {
        const char* name;
        std::string old_bytes;
        std::vector<std::string> carried;
    } cases[] = {
        {"one line stays as an entry", "kept", {"kept"}},
        {"two lines both go", "h1\r\nh2\r\n", {}},
        {"header deleted by hand", "e1\r\ne2\r\ne3\r\n", {"e3"}},
        {"CR, LF and CR LF", "h1\rh2\ne1\r\ne2\re3\n", {"e1", "e2", "e3"}},
        {"last line without its end", "h1\r\nh2\r\nhand-edited", {"hand-edited"}},
        {"empty lines count", "\r\n\r\n\r\n", {""}},
        {"double-byte lines pass as read",
         *cp932_encode("h1\r\nh2\r\n済\t表示\rｼｮｰﾄｶｯﾄ\r\n"),
         {"済\t表示", "ｼｮｰﾄｶｯﾄ"}},
    };
    for (const auto& c : cases) {
        put_journal(c.old_bytes);
        mlog("開く\t/w/a");
        auto got = lines();
        // Three lines are new: the two of the header and the entry just written. The assertion
        // also keeps the range below from running backwards in a shorter file.
        ASSERT_EQ(got.size(), c.carried.size() + 3) << c.name;
        EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end() - 1), c.carried) << c.name;
        EXPECT_TRUE(got.back().ends_with("\t開く\t/w/a")) << c.name;
    }
}

TEST_F(Journal, KeepsTheLatestTenThousandEntries) {
    // With 9999 entries the new one makes 10000 and e1 stays; with 10000 it would be the 10001st,
    // so e1 goes and e2 leads. Two header lines make 10002 in both cases, with the newest entry at
    // index 10001 and the last old one at 10000.
    struct Case {
        size_t before;
        std::string first_kept;
    } cases[] = {{9999, "e1"}, {10000, "e2"}};
    for (const auto& c : cases) {
        put_journal(full_journal(c.before));
        mlog("開く\t/w/a");
        auto got = lines();
        ASSERT_EQ(got.size(), 10002u) << c.before;
        EXPECT_EQ(got[2], c.first_kept);
        EXPECT_EQ(got[10000], "e" + std::to_string(c.before));
    }
}

// The loss is not silent: the diagnostic log names the entry in a form code page 932 holds.
TEST_F(Journal, AnEntryOutsideTheCodePageIsDroppedButTheTrimIsWritten) {
    struct Case {
        std::string name, logged;
    } cases[] = {
        {"caf\xC3\xA9.txt", "caf\\u00e9.txt"},
        {"M\xC3\xBCller GmbH.xlsx", "M\\u00fcller GmbH.xlsx"},
        {"\xF0\x9F\x8E\x89 報告", "\\U0001f389 報告"},
    };
    for (const auto& c : cases) {
        put_journal("old\r\nheader\r\ne1\r\n");
        mlog("開く\t/w/" + c.name);
        EXPECT_EQ(lines(),
                  (std::vector<std::string>{"操作ガイド\t" + guide_address(), COLUMNS, "e1"}));
        EXPECT_EQ(take_journal_loss(), "a character that code page 932 lacks");
        EXPECT_EQ(test::log_messages().back(), "e, journal, entry not written, 開く\\x09/w/" +
                                                   c.logged +
                                                   ", a character that code page 932 lacks");
    }
}

// The fields are written as they are: a name holding a tab or a line end would make the entry
// read back as other fields or other entries (here a forged one). Nothing is written, the
// diagnostic log names the entry with those characters escaped, and the caller can learn why.
TEST_F(Journal, AnEntryOfAnotherShapeIsNotWrittenAndTheLogSaysWhy) {
    const std::string before = full_journal(2);
    // The last case holds no stray character: 済 takes two paths, and with one the entry has too
    // few fields, yet the reason given is the same. 開く takes one path, so a second tab already
    // gives it another shape.
    struct Case {
        std::string message, logged;
    } cases[] = {
        {"済\t/w/a\r\n26/01/01 00:00:00\t済\tC:\\boss\\salary.xlsx\tC:\\b\t/w/済/2701/a",
         "済\\x09/w/a\\x0d\\x0a26/01/01 "
         "00:00:00\\x09済\\x09C:\\boss\\salary.xlsx\\x09C:\\b\\x09/w/済/2701/a"},
        {"開く\t/w/a\tb", "開く\\x09/w/a\\x09b"},
        {"保留\t/w/a\nb\t/w/保留/a\nb", "保留\\x09/w/a\\x0ab\\x09/w/保留/a\\x0ab"},
        {"移動\t/w/a\rb\t/x/a\rb", "移動\\x09/w/a\\x0db\\x09/x/a\\x0db"},
        {"済\t/w/a", "済\\x09/w/a"},
    };
    put_journal(before);
    for (const auto& c : cases) {
        mlog(c.message);
        EXPECT_EQ(read_file(path), before) << c.logged;
        EXPECT_EQ(take_journal_loss(), "a field holds a tab, a line feed or a carriage return");
    }
    auto messages = test::log_messages();
    ASSERT_EQ(messages.size(), std::size(cases));
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i], "e, journal, entry not written, " + cases[i].logged +
                                   ", a field holds a tab, a line feed or a carriage return");
    }
    mlog("開く\t/w/a b");
    EXPECT_EQ(take_journal_loss(), std::nullopt);
    EXPECT_EQ(test::last_entry(), "開く\t/w/a b");
}

TEST_F(Journal, AFileThatCannotBeTakenIsLeftByteForByte) {
    // Two of the files cannot be decoded, so rewriting them would lose what they hold. Mode 0444
    // alone does not stop root from writing, so the third case passes under root only if the mode
    // itself is looked at.
    struct Case {
        const char* name;
        std::string bytes;
        mode_t mode;
    } cases[] = {
        {"undefined in code page 932", "h1\r\nh2\r\n\x85\x40\r\n", 0644},
        {"lead byte cut off", "h1\r\nh2\r\n\x82", 0644},
        {"read-only, also for root", "h1\r\nh2\r\ne1\r\n", 0444},
    };
    for (const auto& c : cases) {
        put_journal(c.bytes);
        chmod(path.c_str(), c.mode);
        mlog("開く\t/w/a");
        EXPECT_EQ(read_file(path), c.bytes) << c.name;
        struct stat st {};
        stat(path.c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
        chmod(path.c_str(), 0644);
    }
    EXPECT_EQ(test::names_in(folder), (std::vector<std::string>{".lock", "Kelbrin.log"}))
        << "a temporary file was left";
}

TEST_F(Journal, AFolderInThePlaceOfTheJournalStays) {
    make_dirs(path + "/inside");
    mlog("開く\t/w/a");
    EXPECT_TRUE(exists(path + "/inside"));
}

TEST_F(Journal, WithoutADataFolderNothingIsWrittenAnywhere) {
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    std::string cwd = std::filesystem::current_path();
    // A path built on a missing data folder could turn out relative and land in the working
    // directory, so that is moved to where the last check looks. It belongs to the whole process
    // and is put back at once.
    std::filesystem::current_path(home.path);
    mlog("開く\t/w/a");
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::is_empty(home.path + "/user/data"));
    EXPECT_FALSE(exists(home / "Ostvale"));
}

// A tmpfs mounted for one test, unmounted when it ends.
struct SmallDisk {
    explicit SmallDisk(const std::string& where) : path(where) {
        make_dirs(path);
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted) error = std::strerror(errno);
    }
    ~SmallDisk() {
        // Runs at the end of the test's body, before the fixture's home is destroyed, so nothing
        // is mounted below that folder any more.
        if (mounted) umount(path.c_str());
    }
    std::string path;
    bool mounted = false;
    std::string error;
};

TEST_F(Journal, AFullDiskLeavesTheJournalWhole) {
    SmallDisk disk(home / "disk");
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.error;
    setenv("XDG_DATA_HOME", disk.path.c_str(), 1);
    path = *journal_path();
    folder = path.substr(0, path.rfind('/'));
    std::string before = full_journal(6000);  // about 43 KB: no room for a second copy
    put_journal(before);
    mlog("開く\t/w/a");
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(test::names_in(folder), (std::vector<std::string>{".lock", "Kelbrin.log"}));
}

// ---- opening the journal ----

TEST_F(Journal, OpeningAMissingJournalDoesNothing) {
    on_click_log();
    EXPECT_TRUE(test::log_messages().empty());
}

TEST_F(Journal, OpeningWithoutADataFolderLogsEmptyPaths) {
    // Both must go, because without XDG_DATA_HOME the data folder is looked for under HOME.
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    on_click_log();
    auto messages = test::log_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("-, error, log, , to, , ")) << messages[0];
}

TEST_F(Journal, OpeningWithoutALauncherLogsThePathTwice) {
    // The journal has to exist first, since a missing one is passed over without a log line.
    mlog("開く\t/w/a");
    make_dirs(home / "empty");
    // With an empty folder as the whole PATH, xdg-open cannot be found even where it is installed.
    setenv("PATH", (home / "empty").c_str(), 1);
    on_click_log();
    auto messages = test::log_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "-, error, log, " + path + ", to, " + path + ", xdg-open: No such file or directory");
}

}  // namespace
}  // namespace kelbrin
