/*
 * Checks what parse_command_line makes of the arguments: the exit status, the watch flag and the
 * text meant for output and errors. Accepted arguments give -1, help gives 0 and an unknown
 * argument gives 2.
 */
#include <gtest/gtest.h>

#include "app/main_window.h"

namespace kelbrin {
namespace {

TEST(CommandLine, WatchFlagIsAcceptedAndChangesNothing) {
    // The first element spells out its type because auto cannot deduce one from the nested braces
    // alone.
    for (auto args : {std::vector<std::string>{}, {"-w"}, {"--watch"}, {"-w", "--watch"}}) {
        CommandLine parsed = parse_command_line(args);
        EXPECT_EQ(parsed.exit_status, -1);
        EXPECT_EQ(parsed.watch, !args.empty());
        EXPECT_EQ(parsed.out + parsed.err, "");
    }
}

TEST(CommandLine, HelpPrintsTheUsageAndEndsWithZero) {
    // In the last row help comes before the unknown argument and wins, so the status is 0, not 2.
    for (auto args : {std::vector<std::string>{"-h"}, {"--help"}, {"-w", "--help", "--bogus"}}) {
        CommandLine parsed = parse_command_line(args);
        EXPECT_EQ(parsed.exit_status, 0);
        EXPECT_NE(parsed.out.find("usage: Kelbrin"), std::string::npos);
        EXPECT_NE(parsed.out.find("watcher mode"), std::string::npos);
    }
}

TEST(CommandLine, AnUnknownArgumentIsAUsageError) {
    for (auto args : {std::vector<std::string>{"--bogus"}, {"file.txt"}, {"-w", "-x"}}) {
        CommandLine parsed = parse_command_line(args);
        EXPECT_EQ(parsed.exit_status, 2);
        EXPECT_NE(parsed.err.find("usage: Kelbrin"), std::string::npos);
        EXPECT_NE(parsed.err.find(args.back()), std::string::npos);
        EXPECT_EQ(parsed.out, "");
    }
}

}  // namespace
}  // namespace kelbrin
