#!/usr/bin/env bash
# FIFOs in the places of the settings value, the journal and the diagnostic log: the window still
# opens (nothing blocks on them), and each stays a FIFO.
set -euo pipefail
: "${KELBRIN_BINARY:?the program to test}"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data HOME=$work/home
fifos=("$XDG_CONFIG_HOME/Ostvale/Kelbrin/value" "$XDG_DATA_HOME/Ostvale/Kelbrin/logs/Kelbrin.log"
       "$TMPDIR/Kelbrin.log")
mkdir -p "$HOME"
for f in "${fifos[@]}"; do
    mkdir -p "$(dirname "$f")"
    mkfifo "$f"
done

"$KELBRIN_BINARY" &
pid=$!
# Waits for the window; a program held up by a FIFO never shows one.
if ! timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Kelbrin' >/dev/null; then
    echo "FAIL: no window with FIFOs in the program's own places" >&2
    exit 1
fi
for f in "${fifos[@]}"; do
    [ -p "$f" ] || { echo "FAIL: $f is no longer a FIFO" >&2; exit 1; }
done
echo "special files: ok"
