#!/usr/bin/env bash
# The command line: -w starts the program as without it; --help prints the usage and ends with 0;
# an unknown argument ends with 2. Both end it before its first diagnostic line.
set -euo pipefail
: "${KELBRIN_BINARY:?the program to test}"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data HOME=$work/home
mkdir -p "$TMPDIR" "$HOME"
log=$TMPDIR/Kelbrin.log
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

status=0
"$KELBRIN_BINARY" --help >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "--help ended with $status"
grep -q '^usage: Kelbrin' "$work/out" || fail "--help printed no usage: $(cat "$work/out")"
grep -q 'watcher mode' "$work/out" || fail "--help does not tell the -w flag"

status=0
"$KELBRIN_BINARY" -w --bogus >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "an unknown argument ended with $status"
grep -q 'unrecognized arguments: --bogus' "$work/err" || fail "no usage error: $(cat "$work/err")"
[ ! -e "$log" ] || fail "a diagnostic line was written before the usage error"

# Without a display the program ends with 1 and says why on standard error, in Tk's own words;
# the diagnostic log holds its start line and the same reason.
rm -f "$log"
status=0
env -u DISPLAY "$KELBRIN_BINARY" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "without a display the program ended with $status"
reason='no display name and no $DISPLAY environment variable'
grep -qF "Kelbrin: error: $reason" "$work/err" || fail "no reason on standard error: $(cat "$work/err")"
[ "$(tr -d '\r' <"$log" | cut -d, -f3-)" = $' -, --- start\n e, '"$reason" ] ||
    fail "diagnostic log without a display: $(cat "$log")"

# Starts the window with the given arguments, waits for the first refresh, ends it and prints
# the messages of the diagnostic log (time and line fields cut off).
messages_of_a_start() {
    rm -f "$log"
    "$KELBRIN_BINARY" "$@" &
    local pid=$!
    for _ in $(seq 200); do
        grep -q -- '-, update' "$log" 2>/dev/null && break
        sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -e "$log" ] || fail "no diagnostic log after starting with '$*'"
    tr -d '\r' <"$log" | cut -d, -f3-
}

plain=$(messages_of_a_start)
watch=$(messages_of_a_start -w)
expected=$' -, --- start\n w, FileNotFoundError\n -, update'
[ "$plain" = "$expected" ] || fail "a first start logged: $plain"
[ "$watch" = "$plain" ] || fail "-w started otherwise: $watch"
echo "command line: ok"
