#include "app/dlog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/codepage.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

using test::exists;
using test::read_file;
using test::write_file;

TEST(DlogLine, TimeLineNumberOfAtLeastFourDigitsAndMessage) {
    std::tm time{};
    time.tm_year = 126;
    time.tm_mon = 0;
    time.tm_mday = 14;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 3;
    EXPECT_EQ(dlog_line(time, 57, "-, --- start"), "26/01/14 09:05:03, 0057, -, --- start");
    EXPECT_EQ(dlog_line(time, 1332, "w, x"), "26/01/14 09:05:03, 1332, w, x");
    EXPECT_EQ(dlog_line(time, 12345, ""), "26/01/14 09:05:03, 12345, ");
}

TEST(CountLines, EveryLineEndAndAnUnendedLastLine) {
    struct {
        std::string text;
        size_t lines;
    } cases[] = {{"", 0},         {"a", 1},           {"a\r\n", 1}, {"a\r\nb", 2},
                 {"\r\n\r\n", 2}, {"a\nb\rc\r\n", 3}, {"\r\r\n", 2}};
    for (const auto& c : cases) EXPECT_EQ(count_lines(c.text), c.lines) << c.text;
}

// The log is counted piece by piece: every cut, also inside a CR LF or a double-byte character,
// gives the count and the verdict of the whole text.
TEST(CountLines, PiecesCountAndCheckAsTheWhole) {
    struct {
        std::string bytes;
        size_t lines;
        bool valid;
    } cases[] = {
        {"a\r\nb\r\r\n", 3, true},
        {"\x93\xfa\x8e\x9e\r\n\x82\xa0", 2, true},  // 日時, あ
        {"\x81\r\n", 1, false},                     // a lead byte without its second
        {"ab\x81", 1, false},
        {"\x85\x40\r\n", 1, false},  // a pair code page 932 leaves undefined
    };
    for (const auto& c : cases) {
        for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            SCOPED_TRACE(testing::PrintToString(c.bytes) + " cut at " + std::to_string(cut));
            LineCounter counter;
            Cp932Checker checker;
            for (std::string_view piece : {std::string_view(c.bytes).substr(0, cut),
                                           std::string_view(c.bytes).substr(cut)}) {
                counter.add(piece);
                checker.add(piece);
            }
            EXPECT_EQ(counter.lines(), c.lines);
            EXPECT_EQ(checker.valid(), c.valid);
        }
    }
    // Megabytes of double-byte characters without a single-byte one, cut inside a character.
    for (const std::string ending : {"", "\x81"}) {
        std::string run;
        for (int i = 0; i < 700'000; ++i) run += "\x82\xa0";
        run += ending;
        Cp932Checker checker;
        for (size_t at = 0; at < run.size(); at += 65'537) checker.add(run.substr(at, 65'537));
        EXPECT_EQ(checker.valid(), ending.empty());
    }
}

// Each test is a fresh run of the program with its own temporary folder.
class Dlog : public ::testing::Test {
  protected:
    void SetUp() override {
        test::isolate_user_folders(dir.path);
        dlog_restart();
        current = dir / "tmp/Kelbrin.log";
        old = dir / "tmp/Kelbrin_old.log";
    }
    void TearDown() override { dlog_restart(); }

    static std::string lines(int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += "26/01/14 09:05:03, 0001, -, old\r\n";
        return out;
    }

    test::TempDir dir;
    std::string current;
    std::string old;
};

TEST_F(Dlog, WritesCodePage932WithCrLfAndTheCallersLine) {
    unsigned line = __LINE__ + 1;
    dlog("-, 済 " + std::string("ｼｮｰﾄｶｯﾄ"));
    std::string bytes = read_file(current);
    char number[8];
    std::snprintf(number, sizeof number, "%04u", line);
    EXPECT_EQ(bytes.substr(17),
              std::string(", ") + number + ", -, \x8d\xcf \xbc\xae\xb0\xc4\xb6\xaf\xc4\r\n");
    EXPECT_EQ(dlog_current_path(), current);
    EXPECT_EQ(dlog_old_path(), old);
}

TEST_F(Dlog, A995LineLogRotatesAtTheSixthLine) {
    write_file(current, lines(995));
    for (int i = 1; i <= 5; ++i) dlog("-, " + std::to_string(i));
    EXPECT_EQ(count_lines(read_file(current)), 1000u);
    EXPECT_FALSE(exists(old));
    dlog("-, 6");
    EXPECT_FALSE(exists(current));
    EXPECT_EQ(count_lines(read_file(old)), 1001u);
    dlog("-, 7");
    EXPECT_EQ(test::log_messages(), std::vector<std::string>{"-, 7"});
}

TEST_F(Dlog, RotationReplacesTheOldLog) {
    write_file(old, "previous old log\r\n");
    write_file(current, lines(1000));
    dlog("-, first");
    EXPECT_FALSE(exists(current));
    std::string rotated = read_file(old);
    EXPECT_EQ(count_lines(rotated), 1001u);
    EXPECT_EQ(rotated.find("previous"), std::string::npos);
}

TEST_F(Dlog, ALogThatIsNotCodePage932RotatesAfterTheFirstLine) {
    write_file(current, "\x85\x40 not code page 932\r\n");
    dlog("-, first");
    EXPECT_FALSE(exists(current));
    std::string rotated = read_file(old);
    EXPECT_EQ(rotated.rfind("\x85\x40", 0), 0u);
    EXPECT_EQ(count_lines(rotated), 2u);
    dlog("-, second");
    EXPECT_EQ(test::log_messages(), std::vector<std::string>{"-, second"});
}

// A name may hold what code page 932 lacks, a line end, or bytes that are not UTF-8: the line is
// still written, one line, with those escaped, and counts as one.
TEST_F(Dlog, WhatCodePage932CannotHoldIsEscapedInOneLine) {
    write_file(current, lines(996));
    struct Case {
        std::string message, written;
    } cases[] = {
        {"-, caf\xC3\xA9 M\xC3\xBCller \xF0\x9F\x8E\x89 済",
         "-, caf\\u00e9 M\\u00fcller \\U0001f389 済"},
        {"-, a\r\n26/01/01 00:00:00, 0001, -, forged\tb",
         "-, a\\x0d\\x0a26/01/01 00:00:00, 0001, -, forged\\x09b"},
        {"-, \xFF not UTF-8 \x7F", "-, \\xff not UTF-8 \x7F"},  // DEL names a file, as Windows
    };
    for (const auto& c : cases) dlog(c.message);
    auto messages = test::log_messages();
    ASSERT_EQ(messages.size(), 996u + 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(messages[996 + i], cases[i].written);
    dlog("-, 1000");
    EXPECT_TRUE(exists(current));
    dlog("-, 1001");
    EXPECT_FALSE(exists(current));
}

TEST_F(Dlog, NeverWritesThroughASymbolicLink) {
    std::string victim = dir / "victim";
    write_file(victim, "keep\n");
    ASSERT_EQ(symlink(victim.c_str(), current.c_str()), 0);
    dlog("-, through the link");
    EXPECT_EQ(read_file(victim), "keep\n");

    // A link at the old log's place is replaced by the rotated log, never written through.
    ASSERT_EQ(unlink(current.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), old.c_str()), 0);
    dlog_restart();
    write_file(current, lines(1000));
    dlog("-, rotate");
    EXPECT_EQ(read_file(victim), "keep\n");
    struct stat st {};
    ASSERT_EQ(lstat(old.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

// A FIFO would block the start; another user's log in a shared TMPDIR would take our lines and
// let that user read them. Neither is written, and neither rotates away.
TEST_F(Dlog, AFifoOrAnotherUsersLogIsLeftAlone) {
    struct {
        const char* kind;
        std::function<bool()> make;
    } cases[] = {
        {"a FIFO", [&] { return mkfifo(current.c_str(), 0600) == 0; }},
        {"another user's log",
         [&] {
             write_file(current, "theirs\r\n");
             return chown(current.c_str(), getuid() + 1, getgid()) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        dlog_restart();
        std::filesystem::remove(current);
        if (!c.make()) GTEST_SKIP() << "cannot make " << c.kind << ": " << strerror(errno);
        struct stat before {};
        ASSERT_EQ(lstat(current.c_str(), &before), 0);

        dlog("-, first");
        dlog("-, second");

        struct stat after {};
        ASSERT_EQ(lstat(current.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_FALSE(exists(old));
    }
}

// Root reads every file, so the unreadable log is made for an unprivileged child.
TEST_F(Dlog, AnUnreadableLogRotatesAfterTheFirstLine) {
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir / "tmp").c_str(), 0777), 0);
    write_file(current, "unreadable\r\n");
    ASSERT_EQ(chmod(current.c_str(), 0222), 0);
    // The unprivileged user's own log: another user's log is never written at all.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(current.c_str(), 65534, 65534), 0);
    }
    auto outcome = test::run_unprivileged([] {
        dlog("-, first");
        return std::string();
    });
    if (!outcome) GTEST_SKIP() << "cannot switch to an unprivileged user to make a log unreadable";
    ASSERT_EQ(chmod(old.c_str(), 0644), 0);
    EXPECT_FALSE(exists(current));
    std::string rotated = read_file(old);
    EXPECT_EQ(rotated.rfind("unreadable\r\n", 0), 0u);
    EXPECT_EQ(count_lines(rotated), 2u);
}

}  // namespace
}  // namespace kelbrin
