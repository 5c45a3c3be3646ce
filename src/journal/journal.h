// The operation journal: the user's record of completed operations, a tab-separated table in
// code page 932 with CR LF under a two-line header, holding at most the 10,000 latest entries.
#pragma once
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelbrin {

// Earlier lines carried over when an entry is written.
inline constexpr size_t LMAX = 9999;

// The longest wait for another copy of the program to finish its turn at the journal.
inline constexpr std::chrono::seconds JOURNAL_WAIT{5};

// Writes one entry: the operation word and its fields, each field preceded by a tab, stamped
// with the clock's time as it is written, or with `time`. Copies of the program take turns
// (a lock that only the user can take, which a killed holder gives up), each waiting at most
// JOURNAL_WAIT. Never reports a failure to its caller: an entry that cannot be written (one
// not of the journal's shape, see is_entry_message, among others) is dropped with a diagnostic
// line that names it, and take_journal_loss tells why.
void mlog(std::string_view message);
void mlog(std::string_view message, const std::tm& time);

// Runs `act` in this copy's turn at the journal: no other copy writes between what `act` reads of
// the journal and the entries it writes with mlog, which then does not wait for its own turn.
// False, with `act` not run, when the turn cannot be had (no data folder, a folder that cannot be
// made or locked, another copy holding it past JOURNAL_WAIT).
bool in_journal_turn(const std::function<void()>& act);

// Why the latest entry that mlog dropped was not written, once: nullopt until another is.
std::optional<std::string> take_journal_loss();

// True when the message has the shape of the journal's entries: the operation word, then its
// fields ("開く" one, every other word two), each after a tab, no field holding a tab, a line
// feed or a carriage return. The fields are written as they are, so only such a message reads
// back as the entry it was.
bool is_entry_message(std::string_view message);

// The menu entry "ログ": opens the journal, or where its editors need one a copy they can read
// (text_file_to_show), with the desktop launcher; a missing journal does nothing.
void on_click_log();

// The journal's path under the user's data folder; nullopt when there is no data folder.
std::optional<std::string> journal_path();

// The lines of a text (UTF-8 or code page 932): CR LF, a lone LF and a lone CR each end a line; a
// last line without an end counts. The views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

// The lines that a new entry keeps of a journal read as `lines`: the first two (the old header)
// go when there are at least two, then at most the last LMAX stay.
std::span<const std::string_view> carried_lines(std::span<const std::string_view> lines);

// The lines carried over from an old journal, each ended by CR LF: a view into `old_journal`
// where they stand so already, else built in `storage`. Works on code page 932 bytes as read,
// since CR and LF never occur inside a double-byte character.
std::string_view carried_text(std::string_view old_journal, std::string& storage);

// The guide line and the column line, each ended by CR LF.
std::string journal_header(std::string_view guide_address);

// The time stamp ("%y/%m/%d %H:%M:%S"), a tab, the message (one line: is_entry_message) and
// CR LF.
std::string journal_entry(const std::tm& time, std::string_view message);

}  // namespace kelbrin
