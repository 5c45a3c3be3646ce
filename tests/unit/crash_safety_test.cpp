// A process killed at any moment while it writes the journal, the settings and the diagnostic
// log leaves each of them whole: the journal a valid journal that holds every entry reported
// written, the settings store one whole record. KELBRIN_KILLS sets the number of kills (50).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <regex>
#include <thread>

#include "platform/codepage.h"
#include "settings/record.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

// What a check found: the last number written, or the fault that makes the file invalid.
struct Found {
    long last = -1;
    std::string fault;
};

// The lines of a text whose every line ends in CR LF; a fault when one does not.
std::vector<std::string> crlf_lines(const std::string& text, std::string& fault) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            fault = "a last line without its end";
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

Found check_journal(const std::string& path) {
    Found out;
    auto text = cp932_decode(test::read_file(path));
    if (!text) return {-1, "the journal is not code page 932"};
    auto lines = crlf_lines(*text, out.fault);
    if (!out.fault.empty()) return out;
    if (lines.size() < 3 || !lines[0].starts_with("操作ガイド\t") ||
        lines[1] != "日時\t主操作\t対象ファイル\tデータ") {
        return {-1, "the header is not whole"};
    }
    const std::regex entry(
        R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\t済\t/home/user/task-(\d+)\.txt\t/home/user/済/2601/task-(\d+)\.txt)");
    // Entries come one after another from the first on, unless the oldest were trimmed away.
    long expected = lines.size() - 2 == 10'000 ? -1 : 0;
    for (size_t i = 2; i < lines.size(); ++i) {
        std::smatch m;
        if (!std::regex_match(lines[i], m, entry) || m[1] != m[2]) {
            return {-1, "torn entry: " + lines[i]};
        }
        long number = std::stol(m[1]);
        if (expected >= 0 && number != expected) {
            return {-1, "entry " + std::to_string(expected) + " is missing"};
        }
        expected = number + 1;
    }
    out.last = expected - 1;
    return out;
}

Found check_settings(const std::string& path) {
    auto fields = split_settings(test::read_file(path));
    if (fields.size() != 35)
        return {-1, "a record of " + std::to_string(fields.size()) + " fields"};
    std::string number = fields[0].substr(fields[0].rfind('/') + 1);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] != "/home/user/folder-" + std::to_string(i) + "/" + number) {
            return {-1, "a mixed record: " + fields[i]};
        }
    }
    return {std::stol(number), ""};
}

// The diagnostic log: the current log, or the old one right after a rotation.
Found check_log(const std::string& current, const std::string& old) {
    const std::regex line(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d, \d{4}, -, crash writer, (\d+))");
    Found out;
    for (const std::string& path : {old, current}) {
        if (!test::exists(path)) continue;
        auto text = cp932_decode(test::read_file(path));
        if (!text) return {-1, path + " is not code page 932"};
        for (const auto& l : crlf_lines(*text, out.fault)) {
            std::smatch m;
            if (!std::regex_match(l, m, line)) return {-1, "torn line in " + path + ": " + l};
            out.last = std::stol(m[1]);
        }
        if (!out.fault.empty()) return out;
    }
    return out;
}

struct Writer {
    pid_t pid;
    int output;
};

Writer start_writer(long first) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        std::string number = std::to_string(first);
        execl(KELBRIN_CRASH_WRITER, KELBRIN_CRASH_WRITER, number.c_str(), nullptr);
        _exit(127);
    }
    close(pipe_fds[1]);
    return {pid, pipe_fds[0]};
}

// Reads the writer's output up to its first report, or to its end; gives the last number read.
long read_reports(int fd, bool first_only) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
        if (first_only && text.find('\n') != std::string::npos) break;
    }
    size_t end = text.rfind('\n');
    if (end == std::string::npos) return -1;
    size_t start = text.rfind('\n', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    return std::stol(text.substr(start, end - start));
}

size_t stray_files(const std::string& folder, const std::string& keep) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename() != keep) ++count;
    }
    return count;
}

TEST(CrashSafety, WriterKilledAtRandomLeavesWholeJournalAndSettings) {
    const char* kills_text = std::getenv("KELBRIN_KILLS");
    const int kills = kills_text ? std::atoi(kills_text) : 50;
    test::TempDir root;
    test::isolate_user_folders(root.path);
    const std::string journal = root / "data/Ostvale/Kelbrin/logs/Kelbrin.log";
    const std::string value = root / "config/Ostvale/Kelbrin/value";
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // Delays from 10 microseconds to 30 milliseconds, as many of each order of magnitude.
    std::uniform_real_distribution<double> log_delay(std::log(10.0), std::log(30'000.0));

    long next = 0;
    for (int kill_number = 0; kill_number < kills; ++kill_number) {
        SCOPED_TRACE("kill " + std::to_string(kill_number) + ", seed " + std::to_string(seed));
        Writer writer = start_writer(next);
        // The writer is under way once it has reported its first number.
        const long first = read_reports(writer.output, true);
        std::this_thread::sleep_for(
            std::chrono::microseconds(static_cast<long>(std::exp(log_delay(random)))));
        kill(writer.pid, SIGKILL);
        int status = 0;
        waitpid(writer.pid, &status, 0);
        const long reported = std::max(first, read_reports(writer.output, false));
        close(writer.output);
        ASSERT_GE(first, next) << "the writer did not start";

        Found entries = check_journal(journal);
        ASSERT_EQ(entries.fault, "");
        ASSERT_TRUE(entries.last == reported || entries.last == reported + 1)
            << "journal ends at " << entries.last << ", reported " << reported;
        Found record = check_settings(value);
        ASSERT_EQ(record.fault, "");
        ASSERT_TRUE(record.last == entries.last || record.last == entries.last - 1)
            << "settings hold " << record.last << ", journal ends at " << entries.last;
        Found lines = check_log(root / "tmp/Kelbrin.log", root / "tmp/Kelbrin_old.log");
        ASSERT_EQ(lines.fault, "");
        ASSERT_TRUE(lines.last == record.last || lines.last == record.last - 1)
            << "log ends at " << lines.last << ", settings hold " << record.last;
        next = entries.last + 1;
    }
    // A temporary file stays only when the kill falls between naming it and renaming it over, and
    // the next write removes it: at most the last kill's, one beside each file.
    size_t strays = stray_files(root / "data/Ostvale/Kelbrin/logs", "Kelbrin.log") +
                    stray_files(root / "config/Ostvale/Kelbrin", "value");
    std::printf("%d kills, %ld entries written, %zu temporary files left\n", kills, next, strays);
    EXPECT_LE(strays, 2u);
}

}  // namespace
}  // namespace kelbrin
