#!/usr/bin/env bash
# kelbrin-tasks calendar read by the parsers that calendar clients use: ical.js (Thunderbird),
# libical (Evolution, GNOME Calendar), Python's icalendar, and khal importing it. A tree with long
# Japanese names, names holding ; , \ and a line end, a name that is not UTF-8, 保留 and 済
# folders, undated and impossible dates, a shortcut and twin names: every parser sees the same
# all-day events, on the dates the names give, with the names whole, and warns of nothing. The
# lines are CR LF and at most 75 octets; a postponed task keeps its UID; -o replaces the file.
set -euo pipefail
source "$KELBRIN_SOURCE_DIR/tests/support/installed.sh"
tasks=$KELBRIN_BUILD_DIR/kelbrin-tasks
# Debian's Python, which has Debian's icalendar (python3-icalendar).
python=/usr/bin/python3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The folder's own name is a category: its comma must not make it two.
tree="$tmp/チーム, 営業"
long=$(printf '日本語の長いファイル名%.0s' 1 2 3 4 5 6)  # 66 characters
mkdir -p "$tree/sub" "$tree/保留" "$tree/済/2601" "$tree/other"
touch "$tree/260120_report.xlsx" "$tree/sub/260121_a;b,c\\d.txt" "$tree/保留/260125_待ち.docx" \
    "$tree/済/2601/260101_done.txt" "$tree/notes.txt" "$tree/260230_impossible.txt" \
    "$tree/260122_line"$'\n'"end.txt" "$tree/260123_"$'\xff\xfe'".txt" "$tree/260124_$long.txt" \
    "$tree/sub/260126_twin.txt" "$tree/other/260126_twin.txt"
cp "$KELBRIN_SOURCE_DIR/tests/data/lnk/12_win10_url_http.lnk" "$tree/260127_web.lnk"

feed=$tmp/Kelbrin.ics
"$tasks" calendar --folder "$tree" --today 2026-01-15 -o "$feed" || fail "calendar ended with $?"

# What the tree holds, worked out here: the dated files outside 済 folders, their names with
# U+FFFD for bytes that are not UTF-8.
expected=$("$python" - "$tree" <<'PYTHON'
import datetime, os, sys
root = os.fsencode(sys.argv[1])
rows = []
for folder, subfolders, files in os.walk(root):
    subfolders[:] = [s for s in subfolders if s != "済".encode()]
    for name in files:
        try:
            due = datetime.date(2000 + int(name[:2]), int(name[2:4]), int(name[4:6]))
        except ValueError:
            continue
        shown = name.decode("utf-8", "replace")
        hold = ",保留" if os.path.basename(folder) == "保留".encode() else ""
        end = due + datetime.timedelta(days=1)
        team = os.path.basename(root).decode()
        rows.append(f"{shown!r}\t{due:%Y%m%d}\t{end:%Y%m%d}\t{team}{hold}")
print("\n".join(sorted(rows)))
PYTHON
)
[ "$(wc -l <<<"$expected")" -eq 9 ] || fail "the tree's own count: $expected"

# Each parser's events, one row a line: UID, summary (as Python quotes it, so that a line end
# in it stays on the row), start, end, categories; sorted.
cat >"$tmp/rows.py" <<'PYTHON'
import sys
# Rows of five tab-separated fields; a line end inside a summary splits a row over two lines.
rows, fields = [], []
for piece in sys.stdin.buffer.read().decode().split("\n")[:-1]:
    parts = piece.split("\t")
    fields = fields[:-1] + [fields[-1] + "\n" + parts[0]] + parts[1:] if fields else parts
    if len(fields) == 5:
        uid, summary, start, end, categories = fields
        rows.append(f"{uid}\t{summary!r}\t{start}\t{end}\t{categories}")
        fields = []
print("\n".join(sorted(rows)))
PYTHON
by_icalendar() {
    "$python" - "$1" <<'PYTHON' | "$python" "$tmp/rows.py"
import sys, icalendar
calendar = icalendar.Calendar.from_ical(open(sys.argv[1], "rb").read())
for component in calendar.walk():
    if component.errors:
        sys.exit(f"icalendar: {component.name}: {component.errors}")
for event in calendar.walk("VEVENT"):
    start, end = event.decoded("DTSTART"), event.decoded("DTEND")
    if hasattr(start, "hour") or hasattr(end, "hour"):
        sys.exit(f"icalendar: not all-day: {event['SUMMARY']}")
    categories = ",".join(str(c) for c in event.get("CATEGORIES").cats)
    print(f"{event['UID']}\t{event['SUMMARY']}\t{start:%Y%m%d}\t{end:%Y%m%d}\t{categories}")
PYTHON
}
by_libical() {
    "$KELBRIN_ICAL_EVENTS" "$1" 2>"$tmp/libical.err" | "$python" "$tmp/rows.py"
    [ ! -s "$tmp/libical.err" ] || { cat "$tmp/libical.err"; return 1; }
}
ical_js=${KELBRIN_NODE_MODULES:-$HOME/.cache/kelbrin/npm/node_modules}
by_ical_js() {
    NODE_PATH=$ical_js node "$KELBRIN_SOURCE_DIR/tests/tools/ical_events.mjs" "$1" |
        "$python" "$tmp/rows.py"
}
without_uids() { cut -f2- | LC_ALL=C sort; }

parsers=(by_icalendar by_libical)
if [ -d "$ical_js/ical.js" ] && command -v node >/dev/null; then
    parsers+=(by_ical_js)
else
    echo "skipped: ical.js: not installed in $ical_js (scripts/deps.sh installs it with npm)" >&2
fi
sorted_expected=$(LC_ALL=C sort <<<"$expected")
uids=""
for parser in "${parsers[@]}"; do
    rows=$("$parser" "$feed") || fail "$parser: $rows"
    got=$(without_uids <<<"$rows")
    [ "$got" = "$sorted_expected" ] || fail "$parser read:
$got
expected:
$sorted_expected"
    these=$(cut -f1 <<<"$rows" | LC_ALL=C sort)
    [ -z "$uids" ] || [ "$these" = "$uids" ] || fail "$parser read other UIDs: $these"
    uids=$these
done
[ "$(sort -u <<<"$uids" | wc -l)" -eq 9 ] || fail "UIDs are not unique: $uids"

# The lines as the format has them.
"$python" - "$feed" <<'PYTHON' || fail "the feed's lines"
import sys
data = open(sys.argv[1], "rb").read()
assert data.endswith(b"\r\n"), "no CR LF at the end"
for line in data.split(b"\r\n")[:-1]:
    assert b"\n" not in line and b"\r" not in line, f"a bare line end in {line!r}"
    assert len(line) <= 75, f"{len(line)} octets: {line!r}"
    line.decode("utf-8")
PYTHON

# khal, a calendar client of the terminal, imports the feed and shows the week as the tree has it.
if command -v khal >/dev/null; then
    mkdir -p "$tmp/khal/calendar"
    cat >"$tmp/khal/config" <<KHAL
[calendars]
[[tasks]]
path = $tmp/khal/calendar
[locale]
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
KHAL
    khal_run() { XDG_DATA_HOME=$tmp/khal/data khal -c "$tmp/khal/config" "$@"; }
    khal_run import --batch -a tasks "$feed" >"$tmp/khal.out" 2>&1 || fail "khal import: $(cat "$tmp/khal.out")"
    week=$(khal_run list --format '{title}' 2026-01-19 2026-01-25 2>&1 | grep -v '^20[0-9-]*\|^Today\|^Tomorrow' | sort)
    for name in 260120_report.xlsx '260121_a;b,c\d.txt' 260125_待ち.docx "260124_$long.txt"; do
        grep -qxF "$name" <<<"$week" || fail "khal's week lacks $name: $week"
    done
    ! grep -q 260127_web <<<"$week" || fail "khal shows a task of the next week: $week"
else
    echo "skipped: khal: not installed" >&2
fi

# A postponed task moves its event: the same UID on its new date.
uid_of() { grep -F "$1" <<<"$(by_libical "$2")" | cut -f1; }
before=$(uid_of "'260120_report.xlsx'" "$feed")
"$tasks" postpone --by 7 --today 2026-01-15 "$tree/260120_report.xlsx" >/dev/null || fail "postpone"
inode=$(stat -c %i "$feed")
"$tasks" calendar --folder "$tree" --today 2026-01-15 -o "$feed" || fail "calendar ended with $?"
after=$(uid_of "'260127_report.xlsx'" "$feed")
[ -n "$before" ] && [ "$before" = "$after" ] || fail "the UID changed with the date: $before, $after"
# Replaced, not rewritten in place: a reader holding the old file reads it whole.
[ "$(stat -c %i "$feed")" != "$inode" ] || fail "-o wrote over the file in place"
[ "$(find "$tmp" -mindepth 1 -maxdepth 1 -printf '%f\n' | grep -vc '^\(チーム, 営業\|Kelbrin.ics\|rows.py\|libical.err\|khal\|khal.out\)$')" -eq 0 ] ||
    fail "-o left files beside the feed: $(ls -A "$tmp")"
echo "tasks calendar: ok (${parsers[*]} and khal read the same events)"
