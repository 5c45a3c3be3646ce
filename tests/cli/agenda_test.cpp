/*
 * Checks the order of tasks, the three forms a list is written in (lines, JSON, NUL-ended paths)
 * and the message that sums up what is due. The helpers build tasks from literal paths whose file
 * names begin with the due date as six digits, and pass the code under test pointers into a vector
 * that the test keeps. write_tasks hands its text to a callback piece by piece, which the helpers
 * collect and join before it is compared. Where today matters it is a fixed date passed in, so
 * days left and colours do not depend on the clock.
 */
#include "cli/agenda.h"
#include "cli/agenda_order.h"

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace kelbrin::cli {
namespace {

// The task for a full path as the walk of `folder` gives it.
Task task_at(std::string_view folder, std::string_view path) {
    // The date comes from the file name alone: a date in a folder's name gives no due date, and a
    // name without a valid one leaves due empty.
    return {folder, path, due_date(file_name_view(path))};
}

// The pointers lead into the caller's vector, so they hold only while it lives and is not resized
// or reassigned; a test that changes its tasks has to call this again.
std::vector<const Task*> pointers_to(const std::vector<Task>& tasks) {
    std::vector<const Task*> pointers;
    for (const Task& task : tasks) pointers.push_back(&task);
    return pointers;
}

// The pieces in which write_tasks hands out the list.
std::vector<std::string> pieces_written(const std::vector<Task>& tasks, Date today, ListForm form) {
    // The callback returns true to ask for the next piece. Each piece is kept apart so that a test
    // can see where the list was divided.
    std::vector<std::string> pieces;
    EXPECT_TRUE(write_tasks(pointers_to(tasks), today, form, [&](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    }));
    return pieces;
}

// The whole list as one string, for tests that compare the text and not where it was divided.
std::string written(const std::vector<Task>& tasks, Date today, ListForm form) {
    std::string out;
    for (const auto& piece : pieces_written(tasks, today, form)) out += piece;
    return out;
}

// Takes the tasks themselves and leaves the style at its default. The cli:: inside names the
// function under test rather than this helper of the same name.
std::optional<Notification> due_notification(const std::vector<Task>& tasks, Date today) {
    return cli::due_notification(pointers_to(tasks), today);
}

// The folder is cut off together with one separator, whether the folder brings it or the path
// does: "/w/a" and "/w/a/" both leave a path that does not begin with '/'. The root is the case
// where the folder is nothing but the separator.
TEST(Tasks, RelativeToTheirFolderWithOrWithoutATrailingSeparator) {
    EXPECT_EQ(relative_path(task_at("/w/a", "/w/a/sub/260101_x")), "sub/260101_x");
    EXPECT_EQ(relative_path(task_at("/w/a/", "/w/a/260101_x")), "260101_x");
    EXPECT_EQ(relative_path(task_at("/", "/260101_x")), "260101_x");
    EXPECT_EQ(task_at("/w", "/w/260229_x").due, std::nullopt);  // 2026 has no 29 February
}

// The tasks of the lists in sorted order.
std::vector<Task> sorted(const std::vector<std::vector<Task>>& lists) {
    // sorted_tasks gets one span for each list and returns pointers, so the tasks are copied out
    // before the lists they lie in can go away.
    std::vector<std::span<const Task>> spans(lists.begin(), lists.end());
    std::vector<Task> order;
    for (const Task* task : sorted_tasks(spans)) order.push_back(*task);
    return order;
}

// Sorts as a single list. The braces make a temporary list of lists, which is why the result has
// to hold copies and not pointers.
void sort_tasks(std::vector<Task>& tasks) {
    tasks = sorted({tasks});
}

// Year 99 sorts after 26, so it is not taken as 1999. The date outweighs the path: /b/260102_a
// comes before /a/991231_latest. On 1 January 2026 the full path decides, /a/z before /b, and the
// two undated files follow in path order too.
TEST(Tasks, SortByDueDateThenPathWithUndatedLast) {
    std::vector<Task> tasks = {
        task_at("/b", "/b/note"),          task_at("/b", "/b/260102_a"),
        task_at("/a", "/a/z/260101_z"),    task_at("/b", "/b/260101_b"),
        task_at("/a", "/a/991231_latest"), task_at("/a", "/a/readme"),
    };
    sort_tasks(tasks);
    std::vector<std::string> order;
    for (const auto& t : tasks) order.emplace_back(t.path);
    EXPECT_EQ(order, (std::vector<std::string>{"/a/z/260101_z", "/b/260101_b", "/b/260102_a",
                                               "/a/991231_latest", "/a/readme", "/b/note"}));
}

// Takes the tasks by value, so the caller's list keeps its order.
std::vector<std::string> sorted_paths(std::vector<Task> tasks) {
    sort_tasks(tasks);
    std::vector<std::string> order;
    for (const auto& t : tasks) order.emplace_back(t.path);
    return order;
}

TEST(Tasks, SortInByteOrderPastALongSharedPrefix) {
    // Bytes compare unsigned ('\xc3' after 'z'), '-' before '/', a prefix before its longer
    // paths; the same path from two registrations of one folder keeps the walk's order.
    EXPECT_EQ(
        sorted_paths(
            {task_at("/w/project", "/w/project/\xc3\xa9"), task_at("/w/project", "/w/project/z"),
             task_at("/w/project", "/w/project/a/b"), task_at("/w/project-", "/w/project-/a"),
             task_at("/w/project", "/w/project/a"), task_at("/w/project", "/w/project/a/b")}),
        (std::vector<std::string>{"/w/project-/a", "/w/project/a", "/w/project/a/b",
                                  "/w/project/a/b", "/w/project/z", "/w/project/\xc3\xa9"}));
    // Date and path are equal here, so the folder is the one thing that tells the two apart. "/w/"
    // has to stay first although "/w" would come first if folders were compared.
    std::vector<Task> twice = {task_at("/w/", "/w/260101_x"), task_at("/w", "/w/260101_x")};
    sort_tasks(twice);
    EXPECT_EQ(twice[0].folder, "/w/");
    EXPECT_EQ(twice[1].folder, "/w");
}

TEST(Tasks, ManyTasksSortAsByAPlainComparison) {
    // Enough tasks for the sort's partitions: names from a few bytes that order unlike their
    // codes' sign, paths that are prefixes of others, two dates and none, and paths listed by
    // two registrations of one folder, which keep the order they came in. Sorted as one list,
    // and as lists of several walks that are merged: a walk's list before the next one's.
    const std::string bytes[] = {"a", "b", "-", "/", "\xff", "\x01", "2"};
    const std::string dates[] = {"", "260101_", "260102_"};
    std::vector<std::string> paths;
    // A fixed seed gives the same names in each run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and the upper bits are taken because the low bits of such a
    // generator repeat after a few steps.
    uint32_t seed = 12345;
    auto next = [&](uint32_t bound) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % bound;
    };
    // Each path shares a long prefix, then has a date or none and up to five pieces. A '/' among
    // the pieces moves the file name: 260101_a/b is undated, since its file name is b. Repeated
    // paths are welcome, as they test ties.
    for (int i = 0; i < 600; ++i) {
        std::string path = "/w/project/" + dates[next(3)];
        for (uint32_t n = next(6); n > 0; --n) path += bytes[next(7)];
        paths.push_back(path);
    }
    std::vector<Task> tasks;
    // Each fifth path is added again under "/w/", right after its twin: 600 paths make 720 tasks.
    for (size_t i = 0; i < paths.size(); ++i) {
        tasks.push_back(task_at("/w", paths[i]));
        if (i % 5 == 0) tasks.push_back(task_at("/w/", paths[i]));
    }
    // The reference order: a stable sort by date, then path, with NO_DUE_DATE standing in for a
    // missing date so that undated tasks go last. Strings compare their bytes as unsigned, and
    // stability keeps twins in the order they came in.
    std::vector<Task> expected = tasks;
    std::stable_sort(expected.begin(), expected.end(), [](const Task& a, const Task& b) {
        Date a_day = a.due.value_or(NO_DUE_DATE), b_day = b.due.value_or(NO_DUE_DATE);
        return a_day != b_day ? a_day < b_day : a.path < b.path;
    });
    for (size_t walks : {1, 2, 3, 4, 7}) {
        SCOPED_TRACE(walks);
        std::vector<std::vector<Task>> lists(walks);
        // Cuts the tasks into runs that keep their order, so the lists laid end to end are the
        // input again and one expected order serves for each number of walks. With 7 walks and 720
        // tasks, index 102 gives 714 / 720 = 0 and index 103 gives 721 / 720 = 1.
        for (size_t i = 0; i < tasks.size(); ++i)
            lists[i * walks / tasks.size()].push_back(tasks[i]);
        auto order = sorted(lists);
        ASSERT_EQ(order.size(), expected.size());
        // The folder is compared as well, since a swap of two equal paths would not show in the
        // paths.
        for (size_t i = 0; i < order.size(); ++i) {
            ASSERT_EQ(order[i].path, expected[i].path) << "at " << i;
            ASSERT_EQ(order[i].folder, expected[i].folder) << "at " << i;
        }
    }
    // No list at all, and lists that are all empty, both give an empty order.
    EXPECT_TRUE(sorted({}).empty());
    EXPECT_TRUE(sorted({{}, {}}).empty());
}

// Checks that the line is ended and takes the line end off, so the expected strings can be written
// without it.
std::string task_line(const Task& task, Date today, bool colour) {
    std::string line;
    append_task_line(line, task, today, colour);
    EXPECT_TRUE(line.ends_with("\n"));
    line.pop_back();
    return line;
}

// Overdue is red (31), today is bold (1), and a later or undated task has no escape sequence at
// all. The colour is reset at the end of the line, before the line end. Days left are negative
// when overdue: the 10th seen from the 15th gives -5. An undated task keeps its four fields, with
// '-' in the first two.
TEST(TaskLine, FourTabSeparatedFieldsColouredOnlyWhenDue) {
    Date today{2026, 1, 15};
    EXPECT_EQ(task_line(task_at("/w", "/w/s/260110_a"), today, false),
              "2026-01-10\t-5\t/w\ts/260110_a");
    EXPECT_EQ(task_line(task_at("/w", "/w/260110_a"), today, true),
              "\033[31m2026-01-10\t-5\t/w\t260110_a\033[0m");
    EXPECT_EQ(task_line(task_at("/w", "/w/260115_a"), today, true),
              "\033[1m2026-01-15\t0\t/w\t260115_a\033[0m");
    EXPECT_EQ(task_line(task_at("/w", "/w/260116_a"), today, true), "2026-01-16\t1\t/w\t260116_a");
    EXPECT_EQ(task_line(task_at("/w", "/w/note"), today, true), "-\t-\t/w\tnote");
    // A name cannot break the line into more fields or send the terminal an escape sequence.
    EXPECT_EQ(task_line(task_at("/w", "/w/260116_a\tb\nc\033[2J"), today, false),
              "2026-01-16\t1\t/w\t260116_a?b?c?[2J");
}

TEST(TaskLine, EveryControlByteShownWhereverItStands) {
    // Names are checked eight bytes at a time: put each byte at each place of two words and a
    // tail, and of a name shorter than a word; the bytes beside the control ranges stay. A byte
    // 0x80 to 0x9F outside UTF-8 is a C1 control to a terminal that reads bytes alone.
    for (const std::string name : {"abcdefghijklmnopqrs", "abcde"}) {
        for (unsigned char byte :
             {0x00, 0x01, 0x1f, 0x20, 0x7e, 0x7f, 0x80, 0x9b, 0x9f, 0xa0, 0xc2, 0xff}) {
            // What is expected is worked out byte by byte, apart from the code under test. 0xc2
            // and 0xff are no controls and stay as they are, even though they form no valid UTF-8
            // beside these letters.
            bool control = byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte <= 0x9f);
            for (size_t at = 0; at < name.size(); ++at) {
                std::string shown = name;
                shown[at] = static_cast<char>(byte);
                std::string line = task_line(task_at("/w", "/w/" + shown), {2026, 1, 15}, false);
                if (control) shown[at] = '?';
                EXPECT_EQ(line, "-\t-\t/w\t" + shown) << "byte " << int(byte) << " at " << at;
            }
        }
    }
}

TEST(TaskLine, C1ControlCharactersShownButOtherTextKept) {
    // A C1 control encoded in two bytes becomes one '?', a C1 byte that belongs to no valid
    // character becomes one '?' of its own, and the same byte inside a valid character stays. In
    // the surrogate form ED A0 80 only 80 lies in 0x80 to 0x9F, so the first two bytes are kept.
    const std::pair<std::string, std::string> cases[] = {
        {"a\xc2\x9b[2Jb", "a?[2Jb"},                     // U+009B, the one-character CSI
        {"\xc2\x80\xc2\x85\xc2\x9f", "???"},             // the C1 range's ends and NEL
        {"\xc2\xa0\xc2\xa9", "\xc2\xa0\xc2\xa9"},        // U+00A0, U+00A9 are text
        {"済\xe6\x9b\xb8 報告", "済\xe6\x9b\xb8 報告"},  // 0x9B inside a character
        {"\x95\xdb\x97\xaf", "?\xdb\x97\xaf"},           // code page 932: 0x95 alone
        {"\x81\x9b", "??"},                              // 0x81, 0x9B alone: C1 bytes
        {"\xe6\x9bx", "\xe6?x"},                         // a cut character, then 0x9B
        {"\xc0\x9b\xed\xa0\x80", "\xc0?\xed\xa0?"},      // overlong and surrogate forms
    };
    for (const auto& [name, expected] : cases) {
        std::string shown;
        append_shown(shown, name);
        EXPECT_EQ(shown, expected) << name;
    }
}

TEST(TaskLine, ALongListGoesOutInWholeLinesAndStopsAtAFailedWrite) {
    std::vector<Task> tasks;
    std::vector<std::string> paths;
    for (int i = 0; i < 5000; ++i) paths.push_back("/w/project/260110_task_" + std::to_string(i));
    for (const auto& path : paths) tasks.push_back(task_at("/w", path));
    auto pieces = pieces_written(tasks, {2026, 1, 15}, ListForm::lines);
    EXPECT_GT(pieces.size(), 2u);
    std::string out;
    // Each piece has to end at a line end, so a reader that gets the pieces one by one does not
    // see half a task.
    for (const auto& piece : pieces) {
        EXPECT_TRUE(piece.ends_with('\n'));
        out += piece;
    }
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5000);
    // Task 4999 is last because write_tasks keeps the order it is given; in byte order task_999
    // would be last.
    EXPECT_TRUE(out.ends_with("\t/w\tproject/260110_task_4999\n"));

    // A callback that returns false ends the writing: no second piece is offered, and write_tasks
    // returns false as well.
    size_t writes = 0;
    auto failing = [&](std::string_view) {
        ++writes;
        return false;
    };
    EXPECT_FALSE(write_tasks(pointers_to(tasks), {2026, 1, 15}, ListForm::lines, failing));
    EXPECT_EQ(writes, 1u);
}

TEST(Json, StringsEscapedAndAlwaysValidUtf8) {
    EXPECT_EQ(json_string("a\"b\\c/d"), R"("a\"b\\c/d")");
    EXPECT_EQ(json_string("t\tn\nx\x01\x1f"), R"("t\u0009n\u000ax\u0001\u001f")");
    EXPECT_EQ(json_string("保留/済"), "\"保留/済\"");
    // Invalid bytes: a lone continuation byte, a cut sequence, CP932 bytes, an overlong '/'.
    for (std::string bad : {"a\x80z", "a\xe4\xbf", "\x95\xdb\x97\xaf", "\xc0\xaf"}) {
        std::string out = json_string(bad);
        // Validity alone would also hold if the bad bytes were dropped; the second check asks that
        // U+FFFD marks the loss.
        EXPECT_TRUE(is_valid_utf8(out)) << out;
        EXPECT_NE(out.find("\xef\xbf\xbd"), std::string::npos) << out;  // U+FFFD
    }
}

// Commas stand between objects, so the last has none and an empty list is still an array. For an
// undated task the two date fields are null rather than left out. exact is false when a byte had
// to be replaced: full_path then no longer names the file.
TEST(Json, OneObjectPerLineWithStableFields) {
    Date today{2026, 1, 15};
    std::vector<Task> tasks = {task_at("/w", "/w/s/260110_a"), task_at("/w", "/w/\xff.txt")};
    EXPECT_EQ(written(tasks, today, ListForm::json),
              "[\n"
              R"({"due": "2026-01-10", "days_left": -5, "folder": "/w", "path": "s/260110_a", )"
              R"("full_path": "/w/s/260110_a", "exact": true},)"
              "\n"
              R"({"due": null, "days_left": null, "folder": "/w", "path": "�.txt", )"
              R"("full_path": "/w/�.txt", "exact": false})"
              "\n]\n");
    EXPECT_EQ(written({}, today, ListForm::json), "[\n]\n");
}

TEST(Print0, FullPathsAsTheyAreEachEndedByANul) {
    std::vector<Task> tasks = {task_at("/w", "/w/s/260110_a"), task_at("/w", "/w/\xff\n.txt")};
    // The length is given because a string made from the bare literal would stop at the first NUL:
    // 13 bytes and a NUL, then 9 bytes and a NUL, make 24. The invalid byte and the line end
    // inside the name are left alone.
    EXPECT_EQ(written(tasks, {2026, 1, 15}, ListForm::print0),
              std::string("/w/s/260110_a\0/w/\xff\n.txt\0", 24));
    EXPECT_EQ(written({}, {2026, 1, 15}, ListForm::print0), "");
}

// Names are escaped for markup in the body, so '&' and '<' in a file name show as text. Tomorrow's
// task and the undated one are neither counted nor listed.
TEST(Notification, SummarisesOverdueAndTodayOnly) {
    Date today{2026, 1, 15};
    std::vector<Task> tasks = {task_at("/w", "/w/260101_a & <b>"), task_at("/w", "/w/260115_c"),
                               task_at("/w", "/w/260116_later"), task_at("/w", "/w/note")};
    auto note = due_notification(tasks, today);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->summary, "Kelbrin: 1 overdue, 1 due today");
    EXPECT_EQ(note->body, "2026-01-01  260101_a &amp; &lt;b&gt;\n2026-01-15  260115_c");
    EXPECT_TRUE(note->overdue);

    // A count of zero is left out of the summary, and overdue is set by a task of an earlier day,
    // not by one due today. With nothing due there is no notification at all.
    EXPECT_EQ(due_notification(std::vector<Task>{task_at("/w", "/w/260115_c")}, today)->summary,
              "Kelbrin: 1 due today");
    EXPECT_FALSE(due_notification(std::vector<Task>{task_at("/w", "/w/260115_c")}, today)->overdue);
    EXPECT_EQ(due_notification(std::vector<Task>{task_at("/w", "/w/260101_a")}, today)->summary,
              "Kelbrin: 1 overdue");
    EXPECT_FALSE(due_notification(
        std::vector<Task>{task_at("/w", "/w/260116_later"), task_at("/w", "/w/note")}, today));
    EXPECT_FALSE(due_notification(std::vector<Task>{}, today));
}

TEST(Notification, ListsTenTasksThenHowManyMore) {
    std::vector<std::string> paths;
    for (int day = 1; day <= 13; ++day) {
        paths.push_back("/w/2601" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "_t");
    }
    std::vector<Task> tasks;
    for (const auto& path : paths) tasks.push_back(task_at("/w", path));
    // Of 13 tasks the 1st to the 12th are overdue and the 13th is today's. Ten are listed, and the
    // line for the remaining 3 follows, which makes ten line ends in eleven lines.
    auto note = due_notification(tasks, {2026, 1, 13});
    ASSERT_TRUE(note);
    EXPECT_EQ(note->summary, "Kelbrin: 12 overdue, 1 due today");
    EXPECT_EQ(std::count(note->body.begin(), note->body.end(), '\n'), 10);
    EXPECT_TRUE(note->body.ends_with("2026-01-10  260110_t\nand 3 more")) << note->body;
}

TEST(Notification, SpeaksJapaneseToAJapaneseUser) {
    std::vector<Task> tasks = {task_at("/w", "/w/260101_a"), task_at("/w", "/w/260115_b"),
                               task_at("/w", "/w/260115_c")};
    NotificationStyle japanese{.japanese = true};
    auto note = cli::due_notification(pointers_to(tasks), {2026, 1, 15}, japanese);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->summary, "Kelbrin: 期限切れ 1 件、今日まで 2 件");
    // Nine copies join the three tasks, so 12 are due and 2 are left over after ten lines. The
    // pointers are made again because resizing can move the tasks.
    tasks.resize(12, task_at("/w", "/w/260102_d"));
    note = cli::due_notification(pointers_to(tasks), {2026, 1, 15}, japanese);
    EXPECT_TRUE(note->body.ends_with("\nほか 2 件")) << note->body;
}

// Windows' balloon holds 255 characters and cuts the rest: the body gives up whole lines for
// the line that counts them, and is never cut inside one.
TEST(Notification, ABodyWithALimitKeepsWholeLinesAndCountsTheRest) {
    std::vector<std::string> paths;
    for (int day = 1; day <= 10; ++day) {
        paths.push_back("/w/チーム/2601" + std::string(day < 10 ? "0" : "") + std::to_string(day) +
                        "_月次報告書の確認.xlsx");
    }
    std::vector<Task> tasks;
    for (const auto& path : paths) tasks.push_back(task_at("/w", path));
    struct Case {
        size_t limit;
        size_t lines;  // task lines shown
    };
    for (Case c : {Case{static_cast<size_t>(-1), 10}, Case{255, 6}, Case{60, 1}, Case{10, 1}}) {
        auto note =
            cli::due_notification(pointers_to(tasks), {2026, 1, 15},
                                  NotificationStyle{.japanese = true, .body_limit = c.limit});
        ASSERT_TRUE(note);
        std::vector<std::string> lines;
        std::istringstream body(note->body);
        for (std::string line; std::getline(body, line);) lines.push_back(line);
        // When all ten tasks fit there is no counting line to take off.
        size_t task_lines = c.lines == 10 ? lines.size() : lines.size() - 1;
        EXPECT_EQ(task_lines, c.lines) << c.limit << "\n" << note->body;
        for (size_t i = 0; i < task_lines; ++i) {
            EXPECT_TRUE(lines[i].ends_with("_月次報告書の確認.xlsx")) << lines[i];
        }
        if (c.lines < 10) {
            EXPECT_EQ(lines.back(), "ほか " + std::to_string(10 - c.lines) + " 件");
        }
        if (c.limit >= 60) {
            size_t counted = 0;
            // Counts characters, not bytes, by leaving out UTF-8 continuation bytes: a kanji of
            // three bytes counts once.
            for (unsigned char byte : note->body) counted += (byte & 0xC0) != 0x80;
            EXPECT_LE(counted, c.limit);
        }
    }
}

TEST(Notification, NamesThatAreNotUtf8StillMakeAValidMessage) {
    auto note =
        due_notification(std::vector<Task>{task_at("/w", "/w/260101_\x95\xdb")}, {2026, 1, 15});
    ASSERT_TRUE(note);
    EXPECT_TRUE(is_valid_utf8(note->body)) << note->body;
}

TEST(Notification, ControlCharactersOfNamesShownAsInTheList) {
    // The literal is split after \x9b because a hex escape takes in the digits that follow it. The
    // two-byte control becomes '?' as in the list, but the lone 0x9B becomes U+FFFD, since the
    // message has to be valid UTF-8.
    auto note = due_notification(std::vector<Task>{task_at("/w",
                                                           "/w/260101_a\tb\nc\033[2J\xc2\x9b"
                                                           "1m\x9b")},
                                 {2026, 1, 15});
    ASSERT_TRUE(note);
    EXPECT_EQ(note->body, "2026-01-01  260101_a?b?c?[2J?1m\xef\xbf\xbd");  // 0x9B: not UTF-8
}

}  // namespace
}  // namespace kelbrin::cli
