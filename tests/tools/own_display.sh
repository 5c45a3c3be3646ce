#!/usr/bin/env bash
# Runs a command on an X display of its own, so that window tests run side by side: each has
# its own screen, clipboard and focus. Xvfb chooses a free display number itself (-displayfd),
# so servers started at the same moment never race for one.
#   own_display.sh [-dpi N] COMMAND [ARGUMENTS...]
set -uo pipefail
options=()
if [ "${1:-}" = -dpi ]; then
    options=(-dpi "$2")
    shift 2
fi
number=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp "${options[@]}" 3>"$number" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$number"' EXIT
for _ in $(seq 200); do
    grep -q '^[0-9]' "$number" || ! kill -0 "$server" 2>/dev/null && break
    sleep 0.05
done
grep -q '^[0-9]' "$number" || { echo "own_display.sh: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -1 "$number")" "$@"
