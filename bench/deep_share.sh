#!/usr/bin/env bash
# A deep tree on a share: a chain of 80 and of 320 folders behind the tests' FUSE file system at
# 1 ms per request, each level with a file, the way down and three side folders of one file,
# the way down listed first, so that the walk holds the whole chain on its stack and comes back
# up through folders beyond the 16 it keeps open. Side by side in one hyperfine run each: the
# window's scan and find -type f. Also the folders one scan opens, counted by the file system,
# and its peak memory. Fails when the scan is slower than find, or when the deeper tree costs the
# scan more than 5 times the shallower one (four times the depth: linear, with room for the
# logarithm of coming back up).
# Usage: bench/deep_share.sh BUILD_DIR (built with -DKELBRIN_BENCH=ON)
set -euo pipefail
build=${1:?the build folder}
scan_bench=$build/bench/scan_bench
slowfs=$build/bench/slowfs
[ -x "$slowfs" ] || slowfs=$build/tests/slowfs
for program in "$scan_bench" "$slowfs"; do
    [ -x "$program" ] || { echo "no $program: build with -DKELBRIN_BENCH=ON" >&2; exit 1; }
done
for program in hyperfine jq; do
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
source "$(dirname "$0")/compare.sh"

# make_chain FOLDER DEPTH: the way down is whichever of four folder names the file system
# lists first, so that the walk goes down before it walks the side folders.
make_chain() {
    local folder=$1 depth=$2 down name
    mkdir -p "$folder"/{a,b,c,d}
    down=$(find "$folder" -mindepth 1 -maxdepth 1 -name '[abcd]' -printf '%f\n' | head -1)
    for _ in $(seq "$depth"); do
        mkdir -p "$folder"/{a,b,c,d}
        touch "$folder/note.txt"
        for name in a b c d; do [ $name = "$down" ] || touch "$folder/$name/side.txt"; done
        folder=$folder/$down
    done
}

status=0
medians=()
for depth in 80 320; do
    make_chain "$work/tree$depth" $depth
    at=$work/share$depth
    mkdir -p "$at"
    "$slowfs" "$work/tree$depth" "$at" --count "$work/count$depth" --delay-us 1000 2>/dev/null &
    for _ in $(seq 500); do mountpoint -q "$at" && break; sleep 0.02; done
    mountpoint -q "$at" || { echo "slowfs did not mount" >&2; exit 1; }
    mounts+=("$at")
    folders=$(find "$work/tree$depth" -type d | wc -l)
    memory=$( { /usr/bin/time -f %M "$scan_bench" "$at" 失 >/dev/null; } 2>&1 | tail -1)
    sleep 0.1
    echo "depth $depth: $folders folders; one scan opens $(cut -d' ' -f2 "$work/count$depth")," \
        "peak memory $memory KB"
    hyperfine -N --warmup 1 --runs 3 --export-json "$work/deep$depth.json" \
        -n "scan (depth $depth)" "$scan_bench $at 失" \
        -n "find -type f (depth $depth)" "find $at -type f" >/dev/null
    compare "$work/deep$depth.json" 1 || status=1
    medians+=("$(jq '.results[0].median' "$work/deep$depth.json")")
done
awk -v a="${medians[0]}" -v b="${medians[1]}" 'BEGIN {
    printf "scan at depth 320 / at depth 80: %.2f (at most 5)\n", b / a
    exit !(b / a <= 5)
}' || status=1
exit $status
