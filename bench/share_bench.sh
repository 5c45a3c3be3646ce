#!/usr/bin/env bash
# The scan on a share: a tree of 20,000 files in 1,000 folders behind the tests' FUSE file system,
# which waits 1 ms per request as a LAN file server does per round trip. Side by side in one
# hyperfine run each: the window's scan, find -type f, and fd with 16 threads (fdfind -u -j16),
# on typed listings, then on listings without types; then kelbrin-tasks list --all against fd.
# Also the requests of one scan, counted by the file system. Names carry no due date, so under
# "失" the scan walks everything and lists nothing.
# Usage: bench/share_bench.sh BUILD_DIR (built with -DKELBRIN_BENCH=ON)
set -euo pipefail
build=${1:?the build folder}
scan_bench=$build/bench/scan_bench
slowfs=$build/bench/slowfs
[ -x "$slowfs" ] || slowfs=$build/tests/slowfs
tasks=$build/kelbrin-tasks
for program in "$scan_bench" "$slowfs" "$tasks"; do
    [ -x "$program" ] || { echo "no $program: build with -DKELBRIN_BENCH=ON" >&2; exit 1; }
done
command -v fdfind >/dev/null || { echo "no fdfind: install fd-find (make deps-bench)" >&2; exit 1; }
[ -w /dev/fuse ] || { echo "skipped: no /dev/fuse here" >&2; exit 0; }
work=$(mktemp -d)
mounts=()
cleanup() {
    for m in "${mounts[@]}"; do fusermount3 -u "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

tree=$work/tree
source "$(dirname "$0")/tree.sh"
make_share_tree "$tree"

mount_share() {  # mount_share NAME OPTIONS...: the tree behind slowfs at $work/NAME
    local at=$work/$1
    mkdir -p "$at"
    "$slowfs" "$tree" "$at" --count "$work/$1.count" "${@:2}" &
    for _ in $(seq 500); do mountpoint -q "$at" && break; sleep 0.02; done
    mountpoint -q "$at" || { echo "slowfs did not mount" >&2; exit 1; }
    mounts+=("$at")
}
requests() { sleep 0.1; cat "$work/$1.count"; }

mount_share typed --delay-us 1000
mount_share untyped --delay-us 1000 --untyped
typed=$work/typed untyped=$work/untyped
echo "tree: $(find "$tree" -type f | wc -l) files in $(find "$tree" -mindepth 1 -type d | wc -l) folders, 1 ms per request"
found=$("$scan_bench" "$typed" 失)
[ "$found" = 0 ] || { echo "the scan found $found files; it must find none" >&2; exit 1; }

before=$(requests typed)
"$scan_bench" "$typed" 失 >/dev/null
echo "requests of one scan (typed): $(($(requests typed) - before))"
before=$(requests untyped)
"$scan_bench" "$untyped" 失 >/dev/null
echo "requests of one scan (untyped): $(($(requests untyped) - before))"

median() {  # median FILE INDEX: the median of the INDEXth command of a hyperfine export
    jq ".results[$2].median" "$1"
}
status=0
check() {  # check LABEL RATIO LIMIT
    echo "$1: $2 (at most $3)"
    awk -v r="$2" -v l="$3" 'BEGIN { exit !(r <= l) }' || { echo "  above the limit" >&2; status=1; }
}

# find on the untyped share asks one question per file in turn (a minute a run): fewer runs.
for kind in typed untyped; do
    at=$work/$kind
    runs=(--warmup 1 --runs 5)
    [ $kind = typed ] || runs=(--warmup 0 --runs 3)
    hyperfine "${runs[@]}" --export-json "$work/$kind.json" \
        -n "scan ($kind)" "$scan_bench $at 失" \
        -n "find -type f ($kind)" "find $at -type f" \
        -n "fdfind -u -j16 -t f ($kind)" "fdfind -u -j16 -t f . $at"
done
scan=$(median "$work/typed.json" 0) find=$(median "$work/typed.json" 1) fd=$(median "$work/typed.json" 2)
check "typed: scan / find median" "$(awk -v a="$scan" -v b="$find" 'BEGIN{printf "%.3f", a/b}')" 0.125
check "typed: scan / fd -j16 median" "$(awk -v a="$scan" -v b="$fd" 'BEGIN{printf "%.3f", a/b}')" 1.0
scan=$(median "$work/untyped.json" 0) fd=$(median "$work/untyped.json" 2)
check "untyped: scan / fd -j16 median" "$(awk -v a="$scan" -v b="$fd" 'BEGIN{printf "%.3f", a/b}')" 1.0

hyperfine --warmup 1 --runs 5 --export-json "$work/tasks.json" \
    -n "kelbrin-tasks list --all (typed)" "$tasks list --all --folder $typed" \
    -n "fdfind -u -j16 (typed)" "fdfind -u -j16 . $typed"
tasks_time=$(median "$work/tasks.json" 0) fd=$(median "$work/tasks.json" 1)
check "kelbrin-tasks list --all / fd -j16 median" \
    "$(awk -v a="$tasks_time" -v b="$fd" 'BEGIN{printf "%.3f", a/b}')" 1.0
exit $status
