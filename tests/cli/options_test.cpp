#include "cli/options.h"

#include <gtest/gtest.h>

namespace kelbrin::cli {
namespace {

using Args = std::vector<std::string>;

TEST(Arguments, FiltersInTheWindowsOwnValues) {
    struct Case {
        Args args;
        std::string filter;
    } cases[] = {
        {{"list"}, "失"},
        {{"list", "--within", "0"}, "失"},
        {{"list", "--within", "7"}, "7"},
        {{"list", "--within=3"}, "3"},
        {{"list", "--all"}, "全"},
        {{"list", "--on-hold"}, "保"},
        {{"notify"}, "失"},
    };
    for (const auto& c : cases) {
        Parsed p = parse_arguments(c.args);
        EXPECT_EQ(p.error, "") << c.args.back();
        EXPECT_EQ(p.options.filter, c.filter) << c.args.back();
    }
}

TEST(Arguments, FoldersJsonAndTheShortcut) {
    Parsed p = parse_arguments({"list", "--folder", "/a b", "--json", "--folder=/c", "--all"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.command, Command::list);
    EXPECT_EQ(p.options.folders, (Args{"/a b", "/c"}));
    EXPECT_TRUE(p.options.json);

    p = parse_arguments({"open", "/x/260101_a.lnk"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.command, Command::open);
    EXPECT_EQ(p.options.shortcut, "/x/260101_a.lnk");

    p = parse_arguments({"notify", "--help"});
    EXPECT_TRUE(p.options.help);
    EXPECT_EQ(p.options.command, Command::notify);
    EXPECT_TRUE(parse_arguments({"--version"}).options.version);
    EXPECT_EQ(parse_arguments({"--help"}).error, "");
}

TEST(Arguments, UsageErrors) {
    const Args cases[] = {
        {},
        {"agenda"},
        {"list", "--within"},
        {"list", "--within", "8"},
        {"list", "--within", "-1"},
        {"list", "--within", "07"},
        {"list", "--within", "x"},
        {"list", "--all", "--on-hold"},
        {"list", "--within", "2", "--all"},
        {"list", "--folder"},
        {"list", "--folder="},
        {"list", "extra"},
        {"notify", "--json"},  // list's options are list's only
        {"notify", "--all"},
        {"open"},
        {"open", "a.lnk", "b.lnk"},
        {"open", "--json", "a.lnk"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_NE(parse_arguments(args).error, "") << shown;
    }
}

TEST(Arguments, TodayAsAnIsoCalendarDate) {
    EXPECT_EQ(parse_iso_date("2028-02-29"), (Date{2028, 2, 29}));
    for (std::string bad :
         {"2027-02-29", "2026-13-01", "2026-1-01", "20260101", "2026-01-0x", "", "2026-01-01 "}) {
        EXPECT_EQ(parse_iso_date(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace kelbrin::cli
