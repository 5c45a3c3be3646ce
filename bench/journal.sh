#!/usr/bin/env bash
# One journal entry on a full journal (10,000 entries) against a durable copy of the same file
# (cp, then sync of the copy, which flushes it to disk as the entry is flushed), in one hyperfine
# run. Fails when the entry costs more than two durable copies.
set -euo pipefail
build=$(realpath "$1")
bench=$build/bench/journal_bench
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$(dirname "$0")/compare.sh"

export XDG_DATA_HOME=$tmp/data
journal=$tmp/data/Ostvale/Kelbrin/logs/Kelbrin.log
mkdir -p "$(dirname "$journal")"
"$bench" make "$tmp/full.log" 10000
echo "full journal: $(wc -c <"$tmp/full.log") bytes, $(wc -l <"$tmp/full.log") lines"

hyperfine --warmup 10 --min-runs 100 --export-json "$tmp/times.json" \
    --prepare "cp $tmp/full.log $journal" -n mlog "$bench write" \
    --prepare "rm -f $tmp/copy.log" -n "durable copy" \
    "cp $tmp/full.log $tmp/copy.log && sync $tmp/copy.log"
compare "$tmp/times.json" 2
