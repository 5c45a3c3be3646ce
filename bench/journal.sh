#!/usr/bin/env bash
# One journal entry on a full journal (10,000 entries) against copying the same file with cp, in
# one hyperfine run. Fails when the entry costs more than three copies.
set -euo pipefail
build=$(realpath "$1")
bench=$build/bench/journal_bench
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

export XDG_DATA_HOME=$tmp/data
journal=$tmp/data/Ostvale/Kelbrin/logs/Kelbrin.log
mkdir -p "$(dirname "$journal")"
"$bench" make "$tmp/full.log" 10000
echo "full journal: $(wc -c <"$tmp/full.log") bytes, $(wc -l <"$tmp/full.log") lines"

hyperfine -N --warmup 10 --min-runs 100 --export-csv "$tmp/times.csv" \
    --prepare "cp $tmp/full.log $journal" -n mlog "$bench write" \
    --prepare "rm -f $tmp/copy.log" -n cp "cp $tmp/full.log $tmp/copy.log"

# CSV: command,mean,stddev,median,user,system,min,max (seconds)
awk -F, '$1 == "mlog" { m = $4 } $1 == "cp" { c = $4 }
    END {
        printf "median mlog %.2f ms, cp %.2f ms: mlog costs %.2f copies (limit 3)\n",
               m * 1000, c * 1000, m / c
        exit (m / c > 3)
    }' "$tmp/times.csv"
