#!/usr/bin/env bash
# kelbrin-tasks.exe calendar under Wine writes the feed the Linux kelbrin-tasks writes for one
# tree and date: the same events, UIDs, names and dates, byte for byte once the lines are
# unfolded, the time stamps set aside and the Windows paths written back as the Linux ones
# (Z: and "\" for "/"), with Japanese names long enough to fold, ; , and a shortcut.
#   tasks_calendar_same_as_linux.sh LINUX_KELBRIN_TASKS KELBRIN_TASKS_EXE WINE_DIR SOURCE_DIR
set -euo pipefail
linux=$1 exe=$2 wine_dir=$3 source_dir=$4
if [ ! -x "$linux" ]; then
    echo "SKIP: no Linux kelbrin-tasks at $linux (build the Linux build first, as make test does)"
    exit 77
fi
source "$(dirname "$0")/../../scripts/win/wine_prefix.sh"
ensure_wine_prefix "$wine_dir"
wine_environment "$wine_dir"
temp=$(mktemp -d "${TMPDIR:-/tmp}/kelbrin-calendar.XXXXXX")
trap 'rm -rf "$temp"' EXIT
root=$temp/チーム
long=$(printf '日本語の長いファイル名%.0s' 1 2 3 4 5 6)
for name in "260120_report.xlsx" "sub/260121_a;b,c.txt" "保留/260125_待ち.docx" \
    "済/2601/260101_done.txt" notes.txt "260124_$long.txt" sub/260126_twin.txt other/260126_twin.txt; do
    mkdir -p "$root/$(dirname "$name")"
    : >"$root/$name"
done
cp "$source_dir/tests/data/lnk/12_win10_url_http.lnk" "$root/260127_web.lnk"
# The folder as Linux writes it, which Windows takes on the current drive (Z:, Wine's root):
# the same text on both sides, as a UID is made from it.

# Unfolded, without DTSTAMP, and (for the Windows feed) with its paths as Linux writes them.
comparable() {  # comparable FILE [windows]
    python3 - "$@" "$root" <<'PYTHON'
import sys
text = open(sys.argv[1], "rb").read().decode()
root = sys.argv[-1]
lines = text.replace("\r\n ", "").split("\r\n")
out = []
for line in lines:
    if line.startswith("DTSTAMP:"):
        continue
    if len(sys.argv) > 3 and line.startswith(("DESCRIPTION:", "URL:")):
        # The folder given without its drive: Windows' URL of it keeps the root's own "/".
        line = line.replace("\\\\", "/").replace("%5C", "/").replace("file:////", "file:///")
    out.append(line)
print("\n".join(out))
PYTHON
}
"$linux" calendar --todo --today 2026-01-15 --folder "$root" -o "$temp/linux.ics"
wine "$exe" calendar --todo --today 2026-01-15 --folder "$root" -o "$temp/win.ics" 2>"$temp/err" ||
    { cat "$temp/err"; exit 1; }
comparable "$temp/linux.ics" >"$temp/linux.txt"
comparable "$temp/win.ics" windows >"$temp/win.txt"
if ! cmp -s "$temp/linux.txt" "$temp/win.txt"; then
    echo "FAIL: the feeds differ"
    diff "$temp/linux.txt" "$temp/win.txt" || true
    exit 1
fi
echo "same: $(grep -c '^BEGIN:VEVENT' "$temp/linux.txt") events and their to-dos"
