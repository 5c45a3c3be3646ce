/*
 * Checks the iCalendar text made from tasks: escaping, folding of long lines, the identifiers of
 * entries and a whole feed. calendar_feed is given pointers to the tasks and a fixed time stamp,
 * so its output can be compared word for word. lines_of then takes a feed or a folded line apart
 * at CR LF, the line end the format asks for. Expected identifiers come from task_uid itself,
 * whose own rules have a separate test.
 */
#include "cli/calendar.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace kelbrin::cli {
namespace {

// The task for a full path as the walk of `folder` gives it.
Task task_at(std::string_view folder, std::string_view path) {
    return {folder, path, due_date(file_name_view(path))};
}

std::string feed_of(const std::vector<Task>& tasks, bool todo = false) {
    std::vector<const Task*> pointers;
    for (const Task& task : tasks) pointers.push_back(&task);
    return calendar_feed(pointers, {"20260115T080000Z", todo, nullptr});
}

// Splits at CR LF alone, so a single LF would stay inside a line and show up in a comparison. The
// last CR LF has to end the text: for "a\r\nb\r\n" the position ends at 6, the size.
std::vector<std::string> lines_of(const std::string& feed) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = feed.find("\r\n", at)) != std::string::npos; at = end + 2) {
        lines.push_back(feed.substr(at, end - at));
    }
    EXPECT_EQ(at, feed.size()) << "the feed does not end in CR LF";
    return lines;
}

// CR LF, a single LF and a single CR each become one backslash and n. A tab stays, another control
// character becomes U+FFFD, and so does each byte that is not UTF-8.
TEST(CalendarText, EscapesAsTheFormatSays) {
    struct Case {
        std::string text, escaped;
    } cases[] = {
        {"a;b,c\\d", "a\\;b\\,c\\\\d"},
        {"line\nend", "line\\nend"},
        {"line\r\nend\rmore", "line\\nend\\nmore"},
        {"tab\tstays", "tab\tstays"},
        {"bell\x07", "bell\xEF\xBF\xBD"},
        {"\x95\xdb_not_utf8", "\xEF\xBF\xBD\xEF\xBF\xBD_not_utf8"},
        {"報告書", "報告書"},
    };
    for (const Case& c : cases) EXPECT_EQ(escaped_text(c.text), c.escaped) << c.text;
}

TEST(CalendarText, FoldsAt75OctetsBetweenWholeCharacters) {
    std::string japanese = "SUMMARY:";
    for (int i = 0; i < 60; ++i) japanese += "報";  // three octets each
    // The limit counts octets, with the leading space of a continued piece but without CR LF. In
    // the Japanese line the first piece takes 8 octets and 22 characters, 74 in all, as a further
    // character would make 77. The next takes a space and 24 characters, 73, and the last 14 fill
    // a third piece.
    for (const std::string& line : {std::string(200, 'x'), japanese, std::string("short")}) {
        std::vector<std::string> pieces = lines_of(folded(line));
        std::string unfolded;
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_LE(pieces[i].size(), 75u);
            std::string body = i == 0 ? pieces[i] : pieces[i].substr(1);
            EXPECT_EQ(pieces[i].front() == ' ', i > 0);
            EXPECT_TRUE(is_valid_utf8(body)) << "a piece splits a character: " << body;
            unfolded += body;
        }
        EXPECT_EQ(unfolded, line);
    }
    EXPECT_EQ(lines_of(folded(japanese)).size(), 3u);
}

// Moving a task to another day renames its file, and a calendar recognises the entry again by its
// UID, so the date must not count. The subfolder, the registered folder and the rest of the name
// do count.
TEST(CalendarUid, StaysWhenOnlyTheDateChangesAndDiffersElsewhere) {
    EXPECT_EQ(task_uid(task_at("/w", "/w/sub/260120_report.xlsx")),
              task_uid(task_at("/w", "/w/sub/260127_report.xlsx")));
    EXPECT_TRUE(task_uid(task_at("/w", "/w/a/260120_report.xlsx")).ends_with("@kelbrin.invalid"));
    for (auto [a, b] :
         {std::pair{task_at("/w", "/w/a/260120_report.xlsx"),
                    task_at("/w", "/w/b/260120_report.xlsx")},
          std::pair{task_at("/w", "/w/260120_report.xlsx"), task_at("/v", "/v/260120_report.xlsx")},
          std::pair{task_at("/w", "/w/260120_a"), task_at("/w", "/w/260120_b")}}) {
        EXPECT_NE(task_uid(a), task_uid(b)) << a.path << " " << b.path;
    }
}

TEST(CalendarFeed, AnAllDayEventForEachDatedTask) {
    std::vector<Task> tasks = {task_at("/srv/team", "/srv/team/260120_report.xlsx"),
                               task_at("/srv/team", "/srv/team/notes.txt"),
                               task_at("/srv/team", "/srv/team/260230_impossible"),
                               task_at("/srv/team", "/srv/team/保留/260131_待ち.docx")};
    // The undated file and 30 February give no entry. DTEND is the first day after the event, so
    // 31 January ends on 1 February. The \\n in DESCRIPTION is the escaped line end, a backslash
    // and an n.
    EXPECT_EQ(feed_of(tasks),
              "BEGIN:VCALENDAR\r\n"
              "VERSION:2.0\r\n"
              "PRODID:-//Ostvale//kelbrin-tasks " KELBRIN_VERSION
              "//EN\r\n"
              "CALSCALE:GREGORIAN\r\n"
              "METHOD:PUBLISH\r\n"
              "X-WR-CALNAME:Kelbrin\r\n"
              "BEGIN:VEVENT\r\n"
              "UID:" +
                  task_uid(tasks[0]) +
                  "\r\n"
                  "DTSTAMP:20260115T080000Z\r\n"
                  "SUMMARY:260120_report.xlsx\r\n"
                  "DESCRIPTION:/srv/team\\n260120_report.xlsx\r\n"
                  "CATEGORIES:team\r\n"
                  "DTSTART;VALUE=DATE:20260120\r\n"
                  "DTEND;VALUE=DATE:20260121\r\n"
                  "TRANSP:TRANSPARENT\r\n"
                  "END:VEVENT\r\n"
                  "BEGIN:VEVENT\r\n"
                  "UID:" +
                  task_uid(tasks[3]) +
                  "\r\n"
                  "DTSTAMP:20260115T080000Z\r\n"
                  "SUMMARY:260131_待ち.docx\r\n"
                  "DESCRIPTION:/srv/team\\n保留/260131_待ち.docx\r\n"
                  "CATEGORIES:team,保留\r\n"
                  "DTSTART;VALUE=DATE:20260131\r\n"
                  "DTEND;VALUE=DATE:20260201\r\n"
                  "TRANSP:TRANSPARENT\r\n"
                  "END:VEVENT\r\n"
                  "END:VCALENDAR\r\n");
}

TEST(CalendarFeed, TwinNamesNeverShareAUidAndToDosHaveTheirOwn) {
    // These names differ in the date alone, so task_uid gives both the same UID; the feed has to
    // tell them apart.
    std::vector<Task> tasks = {task_at("/w", "/w/260120_a"), task_at("/w", "/w/260127_a")};
    std::string feed = feed_of(tasks, true);
    std::vector<std::string> uids;
    for (const std::string& line : lines_of(feed)) {
        if (line.starts_with("UID:")) uids.push_back(line.substr(4));
    }
    ASSERT_EQ(uids.size(), 4u);
    std::string first = task_uid(tasks[0]);
    std::string second = first;
    // The second twin's number goes before the '@', and the to-do puts its prefix before the whole
    // UID. Each event comes directly before its own to-do.
    second.insert(second.find('@'), "-2");
    EXPECT_EQ(uids, (std::vector<std::string>{first, "todo-" + first, second, "todo-" + second}));
    EXPECT_NE(feed.find("BEGIN:VTODO\r\n"), std::string::npos);
    // A to-do is due on the day itself, unlike DTEND, which names the day after.
    EXPECT_NE(feed.find("DUE;VALUE=DATE:20260120\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kelbrin::cli
