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
