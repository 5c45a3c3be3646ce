# shellcheck shell=bash
# Sourced by the benchmarks. compare RESULT LIMIT reads a hyperfine --export-json result whose
# first command is the one measured and whose second is its reference (the honest floor of the
# same work), prints both medians and their ratio, and fails when the ratio is above LIMIT.
compare() {
    local result=$1 limit=$2 measured reference
    measured=$(jq -r '.results[0] | "\(.command)\t\(.median)"' "$result")
    reference=$(jq -r '.results[1] | "\(.command)\t\(.median)"' "$result")
    awk -F'\t' -v m="$measured" -v r="$reference" -v limit="$limit" 'BEGIN {
        split(m, a, "\t"); split(r, b, "\t")
        ratio = a[2] / b[2]
        printf "median %s %.2f ms, %s %.2f ms: %.2f times (limit %s)\n",
               a[1], a[2] * 1000, b[1], b[2] * 1000, ratio, limit
        exit !(ratio <= limit)
    }'
}

# against_find_and_fd SCAN_BENCH TASKS SHARE LABEL RESULT: the window's scan (SCAN_BENCH) and
# kelbrin-tasks list --all (TASKS) of SHARE beside find -type f and fd with 16 threads, in one
# hyperfine run exported to RESULT in that order; prints each median and its ratios to find and
# to fd.
against_find_and_fd() {
    local scan_bench=$1 tasks=$2 share=$3 label=$4 result=$5
    hyperfine --warmup 1 --runs 5 --export-json "$result" \
        -n "scan ($label)" "$scan_bench $share 失" \
        -n "kelbrin-tasks list --all ($label)" "$tasks list --all --folder $share" \
        -n "find -type f ($label)" "find $share -type f" \
        -n "fdfind -u -j16 -t f ($label)" "fdfind -u -j16 -t f . $share"
    jq -r '.results as $r | $r[] | "median \(.command): \(.median * 1000 | floor) ms, \(.median / $r[2].median * 1000 | floor / 1000)x find, \(.median / $r[3].median * 1000 | floor / 1000)x fd -j16"' "$result"
}
