#!/usr/bin/env bash
# kelbrin-tasks list --json read back by jq: every task with its fields and types, names with
# quotes, backslashes and control characters, and a name that is not UTF-8.
set -euo pipefail
source "$KELBRIN_SOURCE_DIR/tests/support/installed.sh"
tasks=$KELBRIN_BUILD_DIR/kelbrin-tasks
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/f/保留"
touch "$work/f/260114_say \"hi\" \\ there" "$work/f/260115_tab	newline
end" "$work/f/保留/undated" "$work/f/$(printf '260101_\x95\xdb.txt')"
"$tasks" list --all --json --today 2026-01-15 --folder "$work/f" >"$work/out"
jq -e . "$work/out" >/dev/null || fail "not JSON: $(cat "$work/out")"
[ "$(wc -l <"$work/out")" -eq 6 ] || fail "not one task a line: $(cat "$work/out")"
got=$(jq -r '.[] | [.due, .days_left, .path, .exact] | @json' "$work/out")
expected='["2026-01-01",-14,"260101_\ufffd\ufffd.txt",false]
["2026-01-14",-1,"260114_say \"hi\" \\ there",true]
["2026-01-15",0,"260115_tab\tnewline\nend",true]
[null,null,"保留/undated",true]'
expected=$(printf '%s' "$expected" | jq -c .)
[ "$got" = "$expected" ] || fail "read back: $got"
jq -e --arg f "$work/f" 'all(.[]; .folder == $f and .full_path == $f + "/" + .path)' \
    "$work/out" >/dev/null || fail "folder and full_path"
echo "tasks json: ok"
