#!/usr/bin/env bash
# The window's close request, sent by another X client as a window manager's close button does,
# ends the program with status 0 also when the settings cannot be saved (a folder stands where
# the stored value must go); the failure goes to the diagnostic log.
set -euo pipefail
: "${KELBRIN_CLOSE_REQUEST:?the X client that sends the close request}"
source "$KELBRIN_SOURCE_DIR/tests/support/installed.sh"

tmp=$(mktemp -d)
trap 'stop_installed; rm -rf "$tmp"' EXIT
home="$tmp/home"
value="$home/config/Ostvale/Kelbrin/value"
mkdir -p "$value/in the way"
start_installed "$KELBRIN_BINARY" "$home"

"$KELBRIN_CLOSE_REQUEST" "$kelbrin_window" || fail "the close request could not be sent"
ended() { ! kill -0 "$kelbrin_pid" 2>/dev/null; }
wait_until ended || fail "the window stayed open after the close request"
status=0
wait "$kelbrin_pid" || status=$?
kelbrin_pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"

messages=$(tr -d '\r' <"$home/tmp/Kelbrin.log" | cut -d, -f3-)
tail -n 2 <<<"$messages" | head -n 1 | grep -q '^ -, set_reg, ' ||
    fail "no set_reg line before the end: $messages"
tail -n 1 <<<"$messages" | grep -q "^ e, .*$value" || fail "the failed save was not logged: $messages"
[ -d "$value/in the way" ] || fail "the folder in the value's place was touched"
echo "the close request ended the program with 0; the failed save is in the diagnostic log"
