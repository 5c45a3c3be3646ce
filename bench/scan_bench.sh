#!/usr/bin/env bash
# The scan against find(1) and against a bare readdir walk (its floor) on one tree of 100,000
# files in 5,000 folders, under the filter "失" with names that carry no due date, so that the
# scan walks everything and lists nothing.
# Usage: bench/scan_bench.sh BUILD_DIR (built with -DKELBRIN_BENCH=ON)
set -euo pipefail
build=${1:?the build folder}
scan_bench=$build/bench/scan_bench
readdir_walk=$build/bench/readdir_walk
for program in "$scan_bench" "$readdir_walk"; do
    [ -x "$program" ] || { echo "no $program: build with -DKELBRIN_BENCH=ON" >&2; exit 1; }
done
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

source "$(dirname "$0")/tree.sh"
make_tree "$tree"
files=$(find "$tree" -type f | wc -l)
folders=$(find "$tree" -mindepth 1 -type d | wc -l)
echo "tree: $files files in $folders folders"
found=$("$scan_bench" "$tree" 失)
[ "$found" = 0 ] || { echo "the scan found $found files; it must find none" >&2; exit 1; }

hyperfine --warmup 3 --runs 20 --export-json "$tree/result.json" \
    -n scan "$scan_bench $tree 失" -n find "find $tree -type f" \
    -n "readdir walk" "$readdir_walk $tree"
means=$(sed -n 's/.*"mean": *\([0-9.e-]*\).*/\1/p' "$tree/result.json" | paste -sd' ')
ratio=$(awk '{printf "%.2f", $1 / $2}' <<<"$means")
echo "scan / find mean time: $ratio"
echo "scan / readdir walk mean time: $(awk '{printf "%.2f", $1 / $3}' <<<"$means")"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.0) }' || { echo "the scan is slower than find" >&2; exit 1; }
