#!/usr/bin/env bash
# kelbrin-tasks.exe under Wine lists the same lines as the Linux kelbrin-tasks on one tree and
# date: plain, JSON and NUL-ended, with Japanese names, done and pending folders, and a name that
# code page 932 lacks in the folder given on the command line. The Windows paths are written
# back as the Linux ones (Z: and "\" for "/") before the outputs are compared byte for byte.
#   tasks_same_as_linux.sh LINUX_KELBRIN_TASKS KELBRIN_TASKS_EXE WINE_DIR
set -euo pipefail
linux=$1 exe=$2 wine_dir=$3
if [ ! -x "$linux" ]; then
    echo "SKIP: no Linux kelbrin-tasks at $linux (build the Linux build first, as make test does)"
    exit 77
fi
source "$(dirname "$0")/../../scripts/win/wine_prefix.sh"
ensure_wine_prefix "$wine_dir"
wine_environment "$wine_dir"

temp=$(mktemp -d "${TMPDIR:-/tmp}/kelbrin-same.XXXXXX")
trap 'rm -rf "$temp"' EXIT
root=$temp/仕事_café
for name in 251231_去年.txt 260114_昨日.xlsx 260115_今日 260115_報告書.docx 260116_明日 \
    260122_七日後 260123_八日後 990101_遠い plain.txt 保留/260101_保留中 保留/undated \
    保留/inner/260101_not_directly sub/deeper/260101_深い sub/済/260101_済んだ \
    済/260101_done_top 'sub/with space/260115_a b.txt' 'sub/260115_&<>"quote".txt'; do
    mkdir -p "$root/$(dirname "$name")"
    : >"$root/$name"
done
win_root="Z:${root//\//\\}"

status=0
compare() {  # compare NAME ARGS...: the same output and exit status from both programs
    local name=$1
    shift
    local linux_status=0 win_status=0
    "$linux" "$@" --folder "$root" >"$temp/$name.linux" 2>"$temp/$name.linux.err" || linux_status=$?
    wine "$exe" "$@" --folder "$win_root" >"$temp/$name.win" 2>"$temp/$name.win.err" || win_status=$?
    # The Windows paths as Linux paths: "\" (in JSON "\\") for "/", then Z: before the root.
    if [ "$name" = json ]; then
        sed -e 's/\\\\/\//g' "$temp/$name.win" >"$temp/$name.win.paths"
    else
        sed -e 's/\\/\//g' "$temp/$name.win" >"$temp/$name.win.paths"
    fi
    sed -i -e "s|Z:$root|$root|g" "$temp/$name.win.paths"
    if ! cmp -s "$temp/$name.linux" "$temp/$name.win.paths" || [ $linux_status != $win_status ]; then
        echo "FAIL: $name (status Linux $linux_status, Windows $win_status)"
        diff <(tr '\0' '\n' <"$temp/$name.linux") <(tr '\0' '\n' <"$temp/$name.win.paths") || true
        cat "$temp/$name.win.err"
        status=1
    else
        echo "same: $name ($(tr -cd '\n\0' <"$temp/$name.linux" | wc -c) lines)"
    fi
}
compare overdue list --today 2026-01-15
compare week list --within 7 --today 2026-01-15
compare all list --all --today 2026-01-15
compare on_hold list --on-hold --today 2026-01-15
compare json list --all --json --today 2026-01-15
compare print0 list --all -0 --today 2026-01-15
exit $status
