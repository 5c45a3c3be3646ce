// Copies of the program running at once append to one diagnostic log: their lines interleave,
// and every line stays whole.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "app/dlog.h"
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

TEST(SharedLog, CopiesRunningAtOnceKeepEveryLineWhole) {
    test::TempDir root;
    test::isolate_user_folders(root.path);
    // The copies start together: each waits until the gate (a pipe) closes.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int copy = 0; copy < COPIES; ++copy) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(gate[1]);
            char byte;
            while (read(gate[0], &byte, 1) > 0) {
            }
            write_lines(copy);
            _exit(0);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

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

}  // namespace
}  // namespace kelbrin
