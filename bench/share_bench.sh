#!/usr/bin/env bash
# The scan on a share: the tests' FUSE file system, which waits a set time for every request, as
# a file server does per round trip, and serves every request in flight at once. At 1 ms (a LAN)
# and 20 ms (a VPN) per request, on typed listings and on listings without types, and on two
# trees: the wide one (10 projects of 10 parts of 10 folders, 20,000 files in 1,110 folders) and
# a narrow-topped one (five levels of two folders, then 30 folders under each, 19,200 files in
# 1,022 folders). Side by side in one hyperfine run each: the window's scan, kelbrin-tasks list
# --all, fd with 64 threads (fdfind -u -j64 -t f) and the depth limit (level_walk: every folder
# of a level asked at once). Also, for one scan: its requests, the round trips its time is worth
# and the most requests in flight, counted by the file system. On the wide tree at 1 ms typed,
# find -type f too. Names carry no due date, so under "失" the scan walks everything and lists
# nothing.
# Usage: bench/share_bench.sh BUILD_DIR (built with -DKELBRIN_BENCH=ON)
set -euo pipefail
build=${1:?the build folder}
scan_bench=$build/bench/scan_bench
level_walk=$build/bench/level_walk
slowfs=$build/bench/slowfs
[ -x "$slowfs" ] || slowfs=$build/tests/slowfs
tasks=$build/kelbrin-tasks
for program in "$scan_bench" "$level_walk" "$slowfs" "$tasks"; do
    [ -x "$program" ] || { echo "no $program: build with -DKELBRIN_BENCH=ON" >&2; exit 1; }
done
for program in fdfind hyperfine jq; do
    command -v $program >/dev/null || { echo "no $program: make deps-bench" >&2; exit 1; }
done
[ -w /dev/fuse ] || { echo "skipped: no /dev/fuse here" >&2; exit 0; }
work=$(mktemp -d)
mounts=()
cleanup() {
    for m in "${mounts[@]}"; do fusermount3 -u "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/tree.sh"
make_share_tree "$work/wide"
make_narrow_share_tree "$work/narrow"

mount_share() {  # mount_share NAME TREE OPTIONS...: TREE behind slowfs at $work/NAME
    local at=$work/$1
    mkdir -p "$at"
    "$slowfs" "$2" "$at" --count "$work/$1.count" "${@:3}" 2>/dev/null &
    for _ in $(seq 500); do mountpoint -q "$at" && break; sleep 0.02; done
    mountpoint -q "$at" || { echo "slowfs did not mount" >&2; exit 1; }
    mounts+=("$at")
}
figure() { sleep 0.1; cut -d' ' -f"$2" "$work/$1.count"; }  # figure NAME INDEX of the count

status=0
check() {  # check LABEL RATIO LIMIT
    echo "  $1: $2 (at most $3)"
    awk -v r="$2" -v l="$3" 'BEGIN { exit !(r <= l) }' || { echo "  above the limit" >&2; status=1; }
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }
median() { jq ".results[$2].median" "$1"; }  # median FILE INDEX of a hyperfine export

for tree in narrow wide; do
    for delay in 1000 20000; do
        for kind in typed untyped; do
            name=$tree-$delay-$kind
            options=(--delay-us "$delay")
            [ $kind = typed ] || options+=(--untyped)
            mount_share "$name" "$work/$tree" "${options[@]}"
            at=$work/$name
            echo "== $tree tree, $((delay / 1000)) ms per request, $kind:" \
                "$(find "$work/$tree" -type f | wc -l) files in" \
                "$(find "$work/$tree" -mindepth 1 -type d | wc -l) folders"
            # The first scan on a fresh mount: its requests and the most in flight are its own.
            began=$(date +%s.%N)
            found=$("$scan_bench" "$at" 失)
            took=$(awk -v a="$began" -v b="$(date +%s.%N)" 'BEGIN{print b - a}')
            [ "$found" = 0 ] || { echo "the scan found $found files; it must find none" >&2; exit 1; }
            echo "  one scan: $(figure "$name" 1) requests, $(figure "$name" 3) in flight at most," \
                "$(awk -v t="$took" -v d=$delay 'BEGIN{printf "%.0f", t * 1e6 / d}') round trips long"
            runs=(--warmup 1 --runs 5)
            [ $delay = 1000 ] || runs=(--warmup 1 --runs 3)
            extra=()
            [ "$name" != wide-1000-typed ] || extra=(-n "find -type f" "find $at -type f")
            hyperfine -N "${runs[@]}" --export-json "$work/$name.json" \
                -n "scan" "$scan_bench $at 失" \
                -n "kelbrin-tasks list --all" "$tasks list --all --folder $at" \
                -n "fdfind -u -j64 -t f" "fdfind -u -j64 -t f . $at" \
                -n "depth limit" "$level_walk $at" "${extra[@]}" >/dev/null
            result=$work/$name.json
            jq -r '.results[] | "  \(.command): median \(.median * 1000 | round) ms"' "$result"
            scan=$(median "$result" 0) listed=$(median "$result" 1)
            fd=$(median "$result" 2) limit=$(median "$result" 3)
            check "kelbrin-tasks / scan" "$(ratio "$listed" "$scan")" 1.1
            check "kelbrin-tasks / fd -j64" "$(ratio "$listed" "$fd")" 0.5
            check "scan / depth limit" "$(ratio "$scan" "$limit")" 3
            [ "$name" != wide-1000-typed ] || check "scan / find" "$(ratio "$scan" "$(median "$result" 4)")" 0.125
        done
    done
done
exit $status
