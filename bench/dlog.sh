#!/usr/bin/env bash
# The first diagnostic line of a run on a 50 MB log (start-up counts the log's lines and checks
# its code page) against decoding the same file once with iconv, in one hyperfine run; then the
# peak memory of that line. Fails when the line costs more than the decoding, or more than 16 MB.
set -euo pipefail
build=$(realpath "$1")
bench=$build/bench/dlog_bench
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$(dirname "$0")/compare.sh"

export TMPDIR=$tmp/tmp
mkdir -p "$TMPDIR"
"$bench" make "$tmp/big.log" 50
echo "log: $(wc -c <"$tmp/big.log") bytes, $(wc -l <"$tmp/big.log") lines"

hyperfine -N --warmup 2 --min-runs 10 --export-json "$tmp/times.json" \
    --prepare "cp $tmp/big.log $TMPDIR/Kelbrin.log" -n dlog "$bench write" \
    -n iconv "iconv -f CP932 -t UTF-8 -o /dev/null $tmp/big.log"

status=0
compare "$tmp/times.json" 1 || status=1

cp "$tmp/big.log" "$TMPDIR/Kelbrin.log"
peak=$("$bench" peak)
echo "peak $peak KB (limit 16384)"
[ "$peak" -le 16384 ] || status=1
exit $status
