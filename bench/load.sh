#!/usr/bin/env bash
# The scan under load: a tree of 1,000,000 files in 50,000 folders, and one a tenth of its size
# to show that memory does not grow with the tree. The scan runs under "全" (stops at 256 tasks)
# and "失" (the names carry no due date, so it walks the whole tree), beside find(1) on the same
# tree: time by hyperfine, peak memory by GNU time.
# Usage: bench/load.sh BUILD_DIR [FOLDER]
#   BUILD_DIR  a build made with -DKELBRIN_BENCH=ON (`make load-bench` makes one)
#   FOLDER     where the trees go (kept, and reused by the next run); default a temporary
#              folder in /tmp, removed at the end. The big tree needs about 1,000,000 inodes.
set -euo pipefail
build=${1:?the build folder}
scan=$build/bench/scan_bench
[ -x "$scan" ] || { echo "no $scan: build with -DKELBRIN_BENCH=ON" >&2; exit 1; }
if [ -n "${2:-}" ]; then
    base=$2
    mkdir -p "$base"
else
    base=$(mktemp -d /tmp/kelbrin-load-XXXXXX)
    trap 'rm -rf "$base"' EXIT
fi

# TOPS top folders of 1,000 folders each, 20 files apiece, none with a due date; one overdue task
# in the last folder made, which "失" must find.
make_tree() {
    local tree=$1 tops=$2
    [ -f "$tree/.complete" ] && return
    rm -rf "$tree"
    echo "making $tree ($tops x 1000 folders, 20 files each)"
    for top in $(seq -w 1 "$tops"); do
        mkdir -p "$tree/project_$top"/part_{000..999}
        (cd "$tree/project_$top" && touch part_{000..999}/note_{00..19}.txt)
    done
    touch "$tree/project_$top/part_999/240101_overdue.txt"
    touch "$tree/.complete"
}

# Peak resident memory in KiB of one run of the command.
peak_kib() {
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

report=$base/report.txt
: >"$report"
for tops in 5 50; do
    tree=$base/tree_$tops
    make_tree "$tree" "$tops"
    files=$(find "$tree" -type f -not -name .complete | wc -l)
    folders=$(find "$tree" -mindepth 1 -type d | wc -l)
    all=$("$scan" "$tree" 全)
    overdue=$("$scan" "$tree" 失)
    [ "$all" = 256 ] || { echo "全 listed $all tasks, not 256" >&2; exit 1; }
    [ "$overdue" = 1 ] || { echo "失 listed $overdue tasks, not the one overdue" >&2; exit 1; }
    hyperfine -N --warmup 1 --runs 5 --export-json "$base/time_$tops.json" \
        -n "scan 全" "$scan $tree 全" -n "scan 失" "$scan $tree 失" -n "find" "find $tree -type f"
    mapfile -t means < <(sed -n 's/.*"mean": *\([0-9.e-]*\).*/\1/p' "$base/time_$tops.json")
    {
        echo "tree: $files files in $folders folders"
        printf '  %s\t%s\t%s\n' run "mean s" "peak RSS KiB"
        printf '  %s\t%.3f\t%s\n' "scan 全" "${means[0]}" "$(peak_kib "$scan" "$tree" 全)"
        printf '  %s\t%.3f\t%s\n' "scan 失" "${means[1]}" "$(peak_kib "$scan" "$tree" 失)"
        printf '  %s\t%.3f\t%s\n' "find" "${means[2]}" "$(peak_kib find "$tree" -type f)"
    } >>"$report"
done
cat "$report"
