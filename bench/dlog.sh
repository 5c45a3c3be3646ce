#!/usr/bin/env bash
# The first diagnostic line of a run on a 50 MB log (start-up counts the log's lines and checks
# its code page) against decoding the same file once with iconv, in one hyperfine run; then the
# peak memory of that line. Fails when the line costs more than the decoding, or more than 16 MB.
set -euo pipefail
build=$(realpath "$1")
bench=$build/bench/dlog_bench
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

export TMPDIR=$tmp/tmp
mkdir -p "$TMPDIR"
"$bench" make "$tmp/big.log" 50
echo "log: $(wc -c <"$tmp/big.log") bytes, $(wc -l <"$tmp/big.log") lines"

hyperfine -N --warmup 2 --min-runs 10 --export-csv "$tmp/times.csv" \
    --prepare "cp $tmp/big.log $TMPDIR/Kelbrin.log" -n dlog "$bench write" \
    -n iconv "iconv -f CP932 -t UTF-8 -o /dev/null $tmp/big.log"

cp "$tmp/big.log" "$TMPDIR/Kelbrin.log"
peak=$("$bench" peak)
# CSV: command,mean,stddev,median,user,system,min,max (seconds)
awk -F, -v peak="$peak" '$1 == "dlog" { d = $4 } $1 == "iconv" { i = $4 }
    END {
        printf "median dlog %.1f ms, iconv %.1f ms: %.2f decodings (limit 1); peak %d KB (limit 16384)\n",
               d * 1000, i * 1000, d / i, peak
        exit (d / i > 1 || peak > 16384)
    }' "$tmp/times.csv"
