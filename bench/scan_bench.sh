#!/usr/bin/env bash
# The scan against a bare readdir walk (its floor) and find(1) on one tree of 100,000 files in
# 5,000 folders, under the filter "失" with names that carry no due date, so that the scan walks
# everything and lists nothing. Fails when the scan costs more than 1.05 bare walks.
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
source "$(dirname "$0")/compare.sh"

source "$(dirname "$0")/tree.sh"
make_tree "$tree"
files=$(find "$tree" -type f | wc -l)
folders=$(find "$tree" -mindepth 1 -type d | wc -l)
echo "tree: $files files in $folders folders"
found=$("$scan_bench" "$tree" 失)
[ "$found" = 0 ] || { echo "the scan found $found files; it must find none" >&2; exit 1; }

hyperfine -N --warmup 3 --runs 20 --export-json "$tree/result.json" \
    -n scan "$scan_bench $tree 失" -n "readdir walk" "$readdir_walk $tree" \
    -n find "find $tree -type f"
jq -r '.results | "scan / find median time: \(.[0].median / .[2].median * 100 | round / 100)"' \
    "$tree/result.json"
compare "$tree/result.json" 1.05
