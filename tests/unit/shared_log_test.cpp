// Copies of the program running at once write to one diagnostic log and one journal: every line
// stays whole, and no copy's line or entry is lost.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "app/dlog.h"
#include "journal/journal.h"
#include "platform/codepage.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

constexpr int COPIES = 3;
constexpr int LINES_EACH = 300;  // all copies together stay below a rotation

// Lengths up to a few thousand bytes, so that lines straddle the file's pages.
size_t padding_of(int copy, int line) {
    return static_cast<size_t>((copy * 7919 + line * 104729) % 3000);
}

void write_lines(int copy) {
    dlog_restart();
    for (int line = 0; line < LINES_EACH; ++line) {
        dlog("-, copy " + std::to_string(copy) + ", line " + std::to_string(line) + ", " +
             std::string(padding_of(copy, line), 'x'));
    }
}

// Runs `work` in that many child processes that start together (each waits until the gate, a
// pipe, closes); true when all of them end well.
bool run_copies_at_once(int copies, void (*work)(int copy)) {
    int gate[2];
    if (pipe(gate) != 0) return false;
    std::vector<pid_t> children;
    for (int copy = 0; copy < copies; ++copy) {
        pid_t pid = fork();
        if (pid == 0) {
            close(gate[1]);
            char byte;
            while (read(gate[0], &byte, 1) > 0) {
            }
            work(copy);
            _exit(0);
        }
        if (pid > 0) children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    bool all_well = children.size() == static_cast<size_t>(copies);
    for (pid_t pid : children) {
        int status = 0;
        all_well = waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                   WEXITSTATUS(status) == 0 && all_well;
    }
    return all_well;
}

TEST(SharedLog, CopiesRunningAtOnceKeepEveryLineWhole) {
    test::TempDir root;
    test::isolate_user_folders(root.path);
    ASSERT_TRUE(run_copies_at_once(COPIES, write_lines));

    auto text = cp932_decode(test::read_file(root / "tmp/Kelbrin.log"));
    ASSERT_TRUE(text);
    ASSERT_TRUE(text->ends_with("\r\n"));
    // The time and the source line, then the message; the padding is checked apart from the
    // pattern, which would recurse once per character.
    const std::regex head(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d, \d{4}, -, copy (\d), line (\d+), )");
    std::map<int, int> next_line;
    size_t start = 0;
    size_t lines = 0;
    while (start < text->size()) {
        size_t end = text->find("\r\n", start);
        std::string line = text->substr(start, end - start);
        start = end + 2;
        ++lines;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, head, std::regex_constants::match_continuous))
            << "torn: " << line.substr(0, 80);
        int copy = std::stoi(m[1]);
        int number = std::stoi(m[2]);
        std::string padding = m.suffix();
        EXPECT_EQ(number, next_line[copy]) << "copy " << copy << " lost or repeated a line";
        EXPECT_EQ(padding, std::string(padding_of(copy, number), 'x')) << "torn line";
        next_line[copy] = number + 1;
    }
    EXPECT_EQ(lines, size_t{COPIES * LINES_EACH});
}

constexpr int ENTRIES_EACH = 100;

void write_entries(int copy) {
    for (int entry = 0; entry < ENTRIES_EACH; ++entry) {
        mlog("開く\t/home/u/copy" + std::to_string(copy) + "/" + std::to_string(entry) + ".txt");
    }
}

TEST(SharedJournal, CopiesRunningAtOnceLoseNoEntry) {
    test::TempDir root;
    test::isolate_user_folders(root.path);
    ASSERT_TRUE(run_copies_at_once(COPIES, write_entries));

    auto text = cp932_decode(test::read_file(*journal_path()));
    ASSERT_TRUE(text);
    auto lines = split_lines(*text);
    ASSERT_EQ(lines.size(), size_t{2 + COPIES * ENTRIES_EACH});
    const std::regex entry(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\t開く\t/home/u/copy(\d)/(\d+)\.txt)");
    std::map<int, int> next_entry;
    for (size_t i = 2; i < lines.size(); ++i) {
        std::string line(lines[i]);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, entry)) << line;
        int copy = std::stoi(m[1]);
        EXPECT_EQ(std::stoi(m[2]), next_entry[copy]++) << "copy " << copy << " lost an entry";
    }
}

}  // namespace
}  // namespace kelbrin
