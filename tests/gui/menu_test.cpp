#include "app/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/boxes.h"
#include "journal/journal.h"
#include "support/gui_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelbrin::test {
namespace {

class OperationMenu : public GuiTest {
  protected:
    void press(const std::string& entry) {
        box_set(dp7, entry);
        tcl(std::string(exec_button) + " invoke");
    }

    size_t count(const std::string& message) {
        auto messages = log_messages();
        return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
    }
};

TEST_F(OperationMenu, RefreshShowsOpenAgainAndRescans) {
    write_file(work + "/260101_a.txt", "");
    store_settings(work);
    start();
    write_file(work + "/260102_b.txt", "");
    press("更新");
    EXPECT_EQ(box_get(dp7), "開く");
    EXPECT_EQ(box_values(dp6), (std::vector<std::string>{"260101_a.txt", "260102_b.txt"}));
    EXPECT_EQ(count("-, update"), 2u);
}

// Presses handled at given times: the guard counts from the last accepted press only, and a
// separator counts as accepted.
TEST_F(OperationMenu, PressesWithinASecondOfTheLastAcceptedAreIgnored) {
    start();
    struct Press {
        double at;
        const char* entry;
        size_t updates_after;
    } presses[] = {
        {100, "----", 1},     // accepted: runs nothing
        {100.5, "更新", 1},   // ignored
        {100.75, "更新", 1},  // ignored, and the second still counts from 100
        {101, "更新", 2},     // exactly one second: accepted
        {101.5, "更新", 2},   // ignored
        {102.25, "更新", 3},
    };
    for (const auto& p : presses) {
        box_set(dp7, p.entry);
        press_execute(p.at);
        EXPECT_EQ(count("-, update"), p.updates_after) << p.at;
    }
    EXPECT_EQ(last_click, 102.25);
}

TEST_F(OperationMenu, AFailureEscapingAnOperationEndsOnlyThatPress) {
    start();
    tcl(std::string("destroy ") + dpf2);
    press("更新");
    last_click = 0;
    press("更新");
    auto messages = log_messages();
    EXPECT_EQ(count("-, update"), 3u);
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.starts_with("e, "); }),
              2);
    EXPECT_EQ(tcl("winfo exists ."), "1");
}

#ifndef _WIN32
// The launcher is a stand-in first on PATH that writes its arguments, one a line, to a file.
class JournalLauncher : public OperationMenu, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        OperationMenu::SetUp();
        record = home / "launched";
        std::string bin = home / "bin";
        make_dirs(bin);
        write_file(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record +
                                          ".part'\nmv '" + record + ".part' '" + record + "'\n");
        chmod((bin + "/xdg-open").c_str(), 0755);
        old_path = std::getenv("PATH");
        setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", old_path.c_str(), 1); }

    // The launcher's arguments, once it has run (it is not waited for).
    std::string launched() {
        for (int i = 0; i < 1000 && !exists(record); ++i) usleep(10000);
        return exists(record) ? read_file(record) : "(the launcher did not run)";
    }

    std::string record;
    std::string old_path;
};

// Linux editors do not detect code page 932: the launcher gets a UTF-8 copy with LF line ends
// from the cache folder, and the journal stays as it was.
TEST_P(JournalLauncher, LogHandsAUtf8CopyOfTheJournalToTheLauncherAsOneArgument) {
    std::string folder = user + "/" + GetParam();
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + " cache").c_str(), 1);
    mlog("開く\t/w/表①.txt");
    std::string journal = read_file(*journal_path());
    std::string copy = folder + " cache/Ostvale/Kelbrin/Kelbrin-journal.txt";
    start();
    press("ログ");
    EXPECT_EQ(launched(), copy + "\n");
    EXPECT_EQ(count("-, done, log, " + copy + ", by subprocess"), 1u);
    std::string text = exists(copy) ? read_file(copy) : "";
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_TRUE(text.starts_with("操作ガイド\t")) << text;
    EXPECT_NE(text.find("\n日時\t主操作\t対象ファイル\tデータ\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\t開く\t/w/表①.txt\n")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_EQ(read_file(*journal_path()), journal);
}

// A journal with a byte pair that code page 932 does not define: a diagnostic line, nothing
// launched, and neither the journal nor the copy of an earlier press is touched.
TEST_P(JournalLauncher, LogOfAJournalThatIsNotCodePage932OnlyReportsIt) {
    setenv("XDG_DATA_HOME", (user + "/" + GetParam()).c_str(), 1);
    std::string path = *journal_path();
    std::string copy = user + "/cache/Ostvale/Kelbrin/Kelbrin-journal.txt";
    make_dirs(user + "/cache/Ostvale/Kelbrin");
    write_file(copy, "earlier\n");
    make_dirs(path.substr(0, path.rfind('/')));
    const std::string journal = "h\r\nh\r\n26/01/01 10:00:00\t\x81\x20\r\n";
    write_file(path, journal);
    start();
    press("ログ");
    EXPECT_EQ(
        count("-, error, log, " + path + ", to, " + path + ", not code page 932: '" + path + "'"),
        1u);
    usleep(200000);
    EXPECT_FALSE(exists(record));
    EXPECT_EQ(read_file(path), journal);
    EXPECT_EQ(read_file(copy), "earlier\n");
}

// The copy is the program's own file: a link planted at its name (to a file of the user's, or to
// one that does not exist yet) is replaced itself, and nothing is written where it led.
TEST_P(JournalLauncher, LogReplacesALinkPlantedWhereTheCopyGoes) {
    setenv("XDG_DATA_HOME", (user + "/" + GetParam()).c_str(), 1);
    mlog("開く\t/w/a.txt");
    std::string copy = user + "/cache/Ostvale/Kelbrin/Kelbrin-journal.txt";
    std::string bashrc = user + "/bashrc", autostart = user + "/autostart/evil.desktop";
    write_file(bashrc, "keep\n");
    make_dirs(user + "/autostart");
    make_dirs(user + "/cache/Ostvale/Kelbrin");
    start();
    for (const std::string& target : {bashrc, autostart}) {
        SCOPED_TRACE(target);
        std::remove(copy.c_str());
        std::remove(record.c_str());
        ASSERT_EQ(symlink(target.c_str(), copy.c_str()), 0);
        last_click = 0;
        press("ログ");
        EXPECT_EQ(launched(), copy + "\n");
        struct stat st {};
        ASSERT_EQ(lstat(copy.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_TRUE(read_file(copy).ends_with("\t開く\t/w/a.txt\n"));
    }
    EXPECT_EQ(read_file(bashrc), "keep\n");
    EXPECT_FALSE(exists(autostart));
}

INSTANTIATE_TEST_SUITE_P(DataFolders, JournalLauncher,
                         ::testing::Values("data", "my data; $(touch x) & 'q' \"d\" |<>*"));
#endif

}  // namespace
}  // namespace kelbrin::test
