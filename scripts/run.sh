#!/usr/bin/env bash
# Starts Kelbrin. Without a display it runs under Xvfb, saves a screenshot of the window, says
# where, and ends.
set -euo pipefail
binary=$1
if [ -n "${DISPLAY:-}" ]; then
    exec "$binary"
fi
shot=${KELBRIN_SCREENSHOT:-$PWD/kelbrin-screenshot.png}
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$1" & pid=$!
    for _ in $(seq 50); do
        xwininfo -root -tree 2>/dev/null | grep -q "Kelbrin - v" && break
        sleep 0.1
    done
    sleep 1
    id=$(xwininfo -root -tree | awk "/Kelbrin - v/ {print \$1; exit}")
    xwd -silent -id "$id" -frame | convert xwd:- "$2"
    kill $pid' _ "$binary" "$shot"
echo "No display: Kelbrin ran under Xvfb; its window is in $shot"
