#!/usr/bin/env bash
# kelbrin-tasks list --all against find(1) on the scan benchmark's tree of 100,000 files in 5,000
# folders: every file is listed, sorted (none carries a due date, so the order is by path alone).
# Fails when the sorted listing costs more than find's unsorted one.
# Usage: bench/tasks_list.sh BUILD_DIR (built with -DKELBRIN_BENCH=ON)
set -euo pipefail
build=${1:?the build folder}
tasks=$build/kelbrin-tasks
[ -x "$tasks" ] || { echo "no $tasks: build it first" >&2; exit 1; }
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
source "$(dirname "$0")/compare.sh"

source "$(dirname "$0")/tree.sh"
make_tree "$tree"
files=$(find "$tree" -type f | wc -l)
listed=$("$tasks" list --all --folder "$tree" | wc -l)
echo "tree: $files files; kelbrin-tasks lists $listed"
[ "$listed" = "$files" ] || { echo "kelbrin-tasks must list every file" >&2; exit 1; }

hyperfine --warmup 3 --runs 20 --export-json "$tree/result.json" \
    -n "kelbrin-tasks list --all" "$tasks list --all --folder $tree" \
    -n "find -type f" "find $tree -type f"
compare "$tree/result.json" 1
