#include "app/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST_P(JournalLauncher, LogHandsTheJournalToTheLauncherAsOneArgument) {
    setenv("XDG_DATA_HOME", (user + "/" + GetParam()).c_str(), 1);
    mlog("開く\t/w/a");
    std::string path = *journal_path();
    start();
    press("ログ");
    EXPECT_EQ(launched(), path + "\n");
    EXPECT_EQ(count("-, done, log, " + path + ", by subprocess"), 1u);
}

INSTANTIATE_TEST_SUITE_P(DataFolders, JournalLauncher,
                         ::testing::Values("data", "my data; $(touch x) & 'q' \"d\" |<>*"));
#endif

}  // namespace
}  // namespace kelbrin::test
