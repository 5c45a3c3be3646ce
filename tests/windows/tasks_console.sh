#!/usr/bin/env bash
# kelbrin-tasks.exe in a console, as a person runs it from a command prompt: Wine makes the
# pseudo-terminal that script(1) gives it the program's console. Overdue tasks are red and
# today's bold through the console's virtual-terminal processing, which the program turns on;
# Japanese names reach the screen whole, whatever the console's code page; NO_COLOR leaves the
# colours out.
#   tasks_console.sh KELBRIN_TASKS_EXE WINE_DIR
set -euo pipefail
exe=$1 wine_dir=$2
if ! command -v script >/dev/null; then
    echo "SKIP: no script(1) to give the program a terminal (util-linux)"
    exit 77
fi
source "$(dirname "$0")/../../scripts/win/wine_prefix.sh"
ensure_wine_prefix "$wine_dir"
wine_environment "$wine_dir"

temp=$(mktemp -d "${TMPDIR:-/tmp}/kelbrin-console.XXXXXX")
trap 'rm -rf "$temp"' EXIT
mkdir -p "$temp/tree"
: >"$temp/tree/260101_昨年.txt"
: >"$temp/tree/260115_今日.txt"
win_tree="Z:${temp//\//\\}\\tree"

on_console() {  # on_console OUTPUT ARGS...: what the program shows on its console
    local out=$1
    shift
    script -q -e -c "$(printf '%q ' wine "$exe" "$@")" /dev/null </dev/null >"$out"
}

status=0
check() {  # check WHAT COMMAND...
    if "${@:2}"; then echo "ok: $1"; else echo "FAIL: $1" && status=1; fi
}
shows() { grep -qF -- "$2" "$1"; }
lacks() { ! shows "$@"; }
shows_both() { shows "$1" "260101_昨年.txt" && shows "$1" "260115_今日.txt"; }

red=$'\e[31m' bold=$'\e[1m'
check "list runs on the console" on_console "$temp/coloured" list --today 2026-01-15 --folder "$win_tree"
check "the overdue task is red" shows "$temp/coloured" "${red}2026-01-01"
check "today's task is bold" shows "$temp/coloured" "${bold}2026-01-15"
check "the Japanese names reach the console whole" shows_both "$temp/coloured"

NO_COLOR=1 check "list runs with NO_COLOR" on_console "$temp/plain" list --today 2026-01-15 --folder "$win_tree"
check "NO_COLOR shows no red" lacks "$temp/plain" "$red"
check "NO_COLOR shows no bold" lacks "$temp/plain" "$bold"
check "NO_COLOR still shows the names" shows_both "$temp/plain"
if [ $status != 0 ]; then
    echo "--- coloured:" && od -c "$temp/coloured" | head -20
    echo "--- plain:" && od -c "$temp/plain" | head -20
fi
exit $status
