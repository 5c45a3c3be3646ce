// The agenda as an iCalendar feed (RFC 5545) that mail clients' calendars subscribe to: each
// dated task an all-day event on its due date. Pure: the time stamp and the tasks' addresses are
// passed in.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "cli/agenda.h"

namespace kelbrin::cli {

struct FeedOptions {
    std::string stamp;  // DTSTAMP, the time of writing in UTC: "YYYYMMDDTHHMMSSZ"
    bool todo = false;  // a VTODO beside each VEVENT, for the clients that show tasks
    // The task's address: its file URL, or for a shortcut its target's.
    std::function<std::string(const Task&)> url_of;
};

// One VCALENDAR of the tasks that have a due date (the others are left out), in order: UTF-8
// with CR LF, lines folded at 75 octets between whole characters.
std::string calendar_feed(std::span<const Task* const> tasks, const FeedOptions& options);

// A TEXT value as RFC 5545 writes it: \ ; , escaped, a line end as \n; bytes that are not UTF-8
// and other control characters become U+FFFD.
std::string escaped_text(std::string_view text);

// The content line folded: at most 75 octets a line, a continuation starting with one blank,
// never inside a UTF-8 sequence; every line ended by CR LF.
std::string folded(std::string_view line);

// The task's UID: stable while only the six digits of its date change (a postponed task moves
// its event), from the folder as registered and the path in it (separators as "/", the same on
// both systems), "@kelbrin.invalid" after it.
std::string task_uid(const Task& task);

}  // namespace kelbrin::cli
