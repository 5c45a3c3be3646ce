/*
 * Checks the functions that take paths apart, join them and turn them into URLs, with tables of
 * texts and expected results. The cases are plain texts, so no file has to exist, and the style is
 * passed as an argument, which lets the Windows cases run on Linux. The last tests cover the style
 * read from a path itself and the names of temporary files.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

namespace kelbrin {
namespace {

constexpr PathStyle WIN = PathStyle::windows;
constexpr PathStyle POSIX = PathStyle::posix;

struct PathCase {
    PathStyle style;
    std::string path;
    std::string name;
    std::string folder;
};

TEST(Paths, FileNameAndFolderPartInBothStyles) {
    // In the Windows style either separator counts and the last one splits, so D:/tasks\sub\x
    // gives x and D:/tasks\sub; in the POSIX style only / does. Separators at the folder's end are
    // dropped, except where the folder is a root.
    const PathCase cases[] = {
        {WIN, "D:\\tasks\\260101_a.txt", "260101_a.txt", "D:\\tasks"},
        {WIN, "D:/tasks\\sub\\x", "x", "D:/tasks\\sub"},
        {WIN, "D:\\tasks/sub/x", "x", "D:\\tasks/sub"},
        {WIN, "D:\\x", "x", "D:\\"},  // a drive's root keeps its separator
        {WIN, "D:/x", "x", "D:/"},
        {WIN, "D:\\tasks\\\\x", "x", "D:\\tasks"},  // trailing separators dropped
        {WIN, "D:\\tasks\\", "", "D:\\tasks"},
        {WIN, "\\\\server\\share\\x", "x", "\\\\server\\share"},
        {WIN, "x", "x", ""},
        {POSIX, "/home/u/tasks/260101_a.txt", "260101_a.txt", "/home/u/tasks"},
        {POSIX, "/x", "x", "/"},
        {POSIX, "/a\\b", "a\\b", "/"},  // "\\" is part of a name
        {POSIX, "/home//x", "x", "/home"},
        {POSIX, "x", "x", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_name(c.path, c.style), c.name) << c.path;
        EXPECT_EQ(folder_part(c.path, c.style), c.folder) << c.path;
    }
}

TEST(Paths, JoinAddsASeparatorOnlyWhereNoneEnds) {
    EXPECT_EQ(join_path("D:\\tasks", "x", WIN), "D:\\tasks\\x");
    EXPECT_EQ(join_path("D:/tasks", "x", WIN), "D:/tasks\\x");
    EXPECT_EQ(join_path("D:\\", "x", WIN), "D:\\x");
    EXPECT_EQ(join_path("D:/", "x", WIN), "D:/x");
    EXPECT_EQ(join_path("/home", "x", POSIX), "/home/x");
    EXPECT_EQ(join_path("/", "x", POSIX), "/x");
    EXPECT_EQ(join_path("/a\\", "x", POSIX), "/a\\/x");
    EXPECT_EQ(to_native_separators("D:/a/b\\c", WIN), "D:\\a\\b\\c");
    EXPECT_EQ(to_native_separators("/a/b\\c", POSIX), "/a/b\\c");
}

TEST(Paths, ThePartBelowAFolderEndsAtItsSeparatorAndNowhereElse) {
    // Two results must not be mixed up: an empty part means the path is the folder itself, no
    // value means it lies outside. /a/bc/x begins with /a/b, but the next character is no
    // separator, so it is outside.
    const std::tuple<PathStyle, std::string, std::string, std::optional<std::string>> cases[] = {
        {POSIX, "/a/b", "/a/b/sub/x", "sub/x"},
        {POSIX, "/a/b/", "/a/b/x", "x"},  // the folder's own trailing separator
        {POSIX, "/", "/x", "x"},          // a root
        {POSIX, "/a/b", "/a/b", ""},      // the folder itself
        {POSIX, "/a/b", "/a/b/", ""},
        {POSIX, "/a/b", "/a/bc/x", std::nullopt},  // a sibling that only begins alike
        {POSIX, "/a/b", "/a/bc", std::nullopt},
        {POSIX, "/a/b", "/a", std::nullopt},     // above the folder
        {POSIX, "/a\\", "/a\\x", std::nullopt},  // "\\" is part of a name there
        {POSIX, "", "x", "x"},                   // joined bare, as join_path joins
        {WIN, "D:\\tasks", "D:\\tasks\\sub\\x", "sub\\x"},
        {WIN, "D:/tasks", "D:/tasks\\x", "x"},  // a folder chosen with "/", joined with "\\"
        {WIN, "D:\\", "D:\\x", "x"},            // a drive's root: no character lost
        {WIN, "D:\\tasks", "D:\\tasksx\\y", std::nullopt},
        {WIN, "D:\\Tasks", "D:\\tasks\\x", std::nullopt},  // case: paths are plain texts
    };
    for (const auto& [style, folder, path, below] : cases) {
        auto part = part_below(path, folder, style);
        EXPECT_EQ(part ? std::optional<std::string>(*part) : std::nullopt, below)
            << folder << " / " << path;
    }
}

TEST(Paths, FileUrlsInBothStyles) {
    const std::tuple<PathStyle, std::string, std::string> cases[] = {
        {POSIX, "/usr/share/kelbrin/guide/index.html",
         "file:///usr/share/kelbrin/guide/index.html"},
        {POSIX, "/a b/報告#1?.html", "file:///a%20b/%E5%A0%B1%E5%91%8A%231%3F.html"},
        {POSIX, "/x\\y:z", "file:///x%5Cy%3Az"},  // "\\" and ":" are name characters on Linux
        {WIN, "C:\\Program Files\\Kelbrin\\index.html",
         "file:///C:/Program%20Files/Kelbrin/index.html"},
        {WIN, "\\\\server\\共有\\a.html", "file://///server/%E5%85%B1%E6%9C%89/a.html"},
    };
    for (const auto& [style, path, url] : cases) EXPECT_EQ(file_url(path, style), url) << path;
}

// Each path splits in the style that path_style_of finds in it.
template <size_t N>
void expect_split_in_own_style(const PathCase (&cases)[N]) {
    for (const auto& c : cases) {
        PathStyle style = path_style_of(c.path);
        EXPECT_EQ(style, c.style) << c.path;
        EXPECT_EQ(file_name(c.path, style), c.name) << c.path;
        EXPECT_EQ(folder_part(c.path, style), c.folder) << c.path;
    }
}

TEST(Paths, AShortcutTargetSplitsInTheStyleItIsWrittenIn) {
    // No drive letter is needed for the Windows style, as %windir%\system32 shows; an empty target
    // says nothing and gets the native style.
    const PathCase cases[] = {
        {WIN, R"(D:\Dropbox\Powerpoint\Plumbing the depths ShellBags.pptx)",
         "Plumbing the depths ShellBags.pptx", R"(D:\Dropbox\Powerpoint)"},
        {WIN, R"(D:/tasks\sub\260110_a.txt)", "260110_a.txt", R"(D:/tasks\sub)"},
        {WIN, R"(\\server\share\説明.txt)", "説明.txt", R"(\\server\share)"},
        {WIN, R"(%windir%\system32\calc.exe)", "calc.exe", R"(%windir%\system32)"},
        {NATIVE_PATH_STYLE, "", "", ""},
    };
    expect_split_in_own_style(cases);
}

TEST(Paths, AShortcutTargetFromTheRootSplitsInThePosixStyle) {
    if (NATIVE_PATH_STYLE != POSIX) {
        GTEST_SKIP() << "a target from the root is in the native style, and here that is "
                        "Windows' style, where \\ separates too";
    }
    const PathCase cases[] = {
        {POSIX, "/home/u/作業/260110_報告.txt", "260110_報告.txt", "/home/u/作業"},
        {POSIX, R"(/home/u/a\b.txt)", R"(a\b.txt)", "/home/u"},
    };
    expect_split_in_own_style(cases);
}

TEST(Paths, TemporaryNamesGiveTheirWriterAndAreNeverAUsersName) {
    // A name counts only if the whole pattern fits: the fixed start, a writer of one to nine
    // digits, a dot, and a tail such as digits or mkostemp's six letters. Nine digits are at most
    // 999999999, which fits an unsigned long even at 32 bits.
    const std::tuple<std::string, std::optional<unsigned long>> cases[] = {
        {".kelbrin-partial.4242.0", 4242},
        {".kelbrin-partial.4242.17", 4242},
        {".kelbrin-partial.4242.Ab3xYz", 4242},         // mkostemp's letters
        {".kelbrin-partial.4242.Ab3xY", std::nullopt},  // five letters
        {".kelbrin-partial.4242.Ab3-Yz", std::nullopt},
        {".kelbrin-partial.123456789.0", 123456789},
        {".kelbrin-partial.1234567890.0", std::nullopt},  // more than nine digits
        {".kelbrin-partial..0", std::nullopt},
        {".kelbrin-partial.42x.0", std::nullopt},
        {".kelbrin-partial.4242.", std::nullopt},
        {".kelbrin-partial.4242", std::nullopt},
        {".kelbrin-partial.notes.txt", std::nullopt},
        {"kelbrin-partial.4242.0", std::nullopt},
        {".260101_a.txt.4242.0", std::nullopt},
        {"260101_a.txt", std::nullopt},
    };
    for (const auto& [entry, writer] : cases) {
        EXPECT_EQ(temp_name_writer(entry), writer) << entry;
        EXPECT_EQ(is_temp_name(entry), writer.has_value()) << entry;
    }
    // The name a writer gives reads back as its own.
    EXPECT_EQ(temp_name_prefix(4242), ".kelbrin-partial.4242.");
    // The prefix alone is no temporary name, as the case that ends in a dot shows; the tail
    // completes it.
    EXPECT_EQ(temp_name_writer(temp_name_prefix(4242) + "0"), 4242u);
}

}  // namespace
}  // namespace kelbrin
