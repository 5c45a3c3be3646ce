/*
 * Feeds argument lists to parse_arguments and date strings to parse_iso_date, then compares what
 * comes back. A parse result carries an error text beside the options: accepted input is
 * recognised by an empty error, refused input by a non-empty one, whose wording is left unchecked.
 * The tables pair an input with its expected value, and the tests keep their data in local
 * variables, so they can run in any order.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

namespace kelbrin::cli {
namespace {

using Args = std::vector<std::string>;

TEST(Arguments, FiltersInTheWindowsOwnValues) {
    struct Case {
        Args args;
        // The day count is compared as text after parsing, so "07" must come out as "7". A count
        // of 0 gives the same value as no --within at all, 失.
        std::string filter;
    } cases[] = {
        {{"list"}, "失"},
        {{"list", "--within", "0"}, "失"},
        {{"list", "--within", "7"}, "7"},
        {{"list", "--within=3"}, "3"},
        {{"list", "--within", "3", "--within", "5"}, "5"},  // the last one wins
        {{"list", "--within", "07"}, "7"},
        {{"list", "--all", "--all"}, "全"},
        {{"list", "--all"}, "全"},
        {{"list", "--on-hold"}, "保"},
        {{"notify"}, "失"},
    };
    for (const auto& c : cases) {
        Parsed p = parse_arguments(c.args);
        // back() needs a non-empty list, which each case here has; it labels a failure with the
        // last argument.
        EXPECT_EQ(p.error, "") << c.args.back();
        EXPECT_EQ(p.options.filter, c.filter) << c.args.back();
    }
}

TEST(Arguments, FoldersJsonAndTheShortcut) {
    Parsed p = parse_arguments({"list", "--folder", "/a b", "--json", "--folder=/c", "--all"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.command, Command::list);
    // Both spellings, "--folder X" and "--folder=X", add to one list in the order given, and a
    // space within a path survives.
    EXPECT_EQ(p.options.folders, (Args{"/a b", "/c"}));
    EXPECT_TRUE(p.options.json);

    p = parse_arguments({"open", "/x/260101_a.lnk"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.command, Command::open);
    EXPECT_EQ(p.options.files, (Args{"/x/260101_a.lnk"}));

    // "--" ends the options: what follows is a file, whatever it looks like.
    p = parse_arguments({"done", "a", "--", "--today", "-h", "--"});
    EXPECT_EQ(p.error, "");
    EXPECT_FALSE(p.options.help);
    // Only the first "--" separates: the "a" before it and the later "--" both count as files.
    EXPECT_EQ(p.options.files, (Args{"a", "--today", "-h", "--"}));
    EXPECT_EQ(parse_arguments({"open", "--", "-x.lnk"}).options.files, (Args{"-x.lnk"}));

    p = parse_arguments({"notify", "--help"});
    EXPECT_TRUE(p.options.help);
    EXPECT_EQ(p.options.command, Command::notify);
    EXPECT_TRUE(parse_arguments({"--version"}).options.version);
    // Help needs no command, although an empty argument list is an error.
    EXPECT_EQ(parse_arguments({"--help"}).error, "");
}

TEST(Arguments, WithinAnyNumberOfDaysPastAWeekFiltersByDate) {
    for (const auto& [text, days] : std::vector<std::pair<std::string, int>>{
             {"8", 8}, {"365", 365}, {"99999999999999999999", 100000}}) {
        Parsed p = parse_arguments({"list", "--within", text});
        EXPECT_EQ(p.error, "") << text;
        EXPECT_EQ(p.options.filter, "全") << text;
        // Above 7 the filter becomes 全 and the number goes to within_days, so 8 gives 8. The
        // twenty-digit value is too large for an int and is held at 100000 rather than refused.
        EXPECT_EQ(p.options.within_days, days) << text;
    }
    // A later --within of a week or less needs no date filter of its own.
    EXPECT_EQ(parse_arguments({"list", "--within", "30", "--within", "2"}).options.within_days,
              std::nullopt);
}

TEST(Arguments, TheCommandsThatActAndTheirOptions) {
    Parsed p = parse_arguments({"postpone", "a", "--by", "-2", "b", "--today=2026-01-31"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.command, Command::postpone);
    EXPECT_EQ(p.options.files, (Args{"a", "b"}));
    // The -2 after --by is read as its value, not as an option, and files may stand on either side
    // of the options.
    EXPECT_EQ(p.options.postpone_by, -2);
    EXPECT_EQ(p.options.today, (Date{2026, 1, 31}));
    p = parse_arguments({"postpone", "--to", "260301", "--to", "280229", "a"});
    // 280229 is 29 February 2028, a leap day, and it replaces the earlier 260301.
    EXPECT_EQ(p.options.postpone_to, (Date{2028, 2, 29}));
    p = parse_arguments({"journal", "--last", "5", "--json"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.last, 5u);
    EXPECT_TRUE(p.options.json);
    p = parse_arguments({"list", "-0"});
    EXPECT_TRUE(p.options.print0);
    EXPECT_EQ(parse_arguments({"hold", "x", "y"}).options.files, (Args{"x", "y"}));
    EXPECT_EQ(parse_arguments({"folders"}).error, "");
}

TEST(Arguments, UsageErrors) {
    const Args cases[] = {
        {},
        {"agenda"},
        {"list", "--within"},
        {"list", "--within", "-1"},
        {"list", "--within", "x"},
        {"list", "--within", ""},
        {"list", "--today", "2026-02-30"},
        {"list", "--json", "--print0"},
        {"list", "--", "extra"},
        {"done"},
        {"hold", "--today", "2026-01-01", "a"},  // hold takes no date
        {"postpone", "a"},
        {"postpone", "--to", "20260301", "a"},
        {"postpone", "--to", "260230", "a"},
        {"postpone", "--to", "260301", "--by", "2", "a"},
        {"postpone", "--by", "x", "a"},
        {"journal", "--last", "-1"},
        {"journal", "x"},
        {"folders", "--json"},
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
        // The empty list is one of the cases, so back() can't label a failure here; the arguments
        // are joined instead.
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_NE(parse_arguments(args).error, "") << shown;
    }
}

TEST(Arguments, TodayAsAnIsoCalendarDate) {
    EXPECT_EQ(parse_iso_date("2028-02-29"), (Date{2028, 2, 29}));
    // The form is exact: 2026-1-01 lacks a digit, a trailing space is refused, and 2027 has no 29
    // February.
    for (std::string bad :
         {"2027-02-29", "2026-13-01", "2026-1-01", "20260101", "2026-01-0x", "", "2026-01-01 "}) {
        EXPECT_EQ(parse_iso_date(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace kelbrin::cli
