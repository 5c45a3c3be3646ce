#!/usr/bin/env bash
# Idle CPU of the Windows build's window under Wine, beside wish showing the same widgets
# (idle_window.tcl), in one run: one window at a time in a fresh Japanese prefix, mapped, focused
# and left untouched, first as started, then once Browse's folder dialog has been shown and
# cancelled (the modal loop of a dialog is what once left Tcl's notifier timer running); the CPU
# time (user + system) of its process and of wineserver over 20 s, several rounds each. Run it
# on a display (xvfb-run): a window manager (openbox) runs there, as on a user's desktop, where
# closing the dialog hands the activation back to the window and so makes it redraw.
#   windows_idle.sh DIST_DIR DEPS_DIR [ROUNDS]
set -euo pipefail
dist=$(cd "$1" && pwd) deps=$(cd "$2" && pwd) rounds=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
version=$(sed -n 's/^project(kelbrin VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
kelbrin=$dist/kelbrin-$version-win64/bin/kelbrin.exe
wish=$(ls "$deps"/bin/wish86*.exe | head -1)
seconds=20
source "$root/scripts/win/wine_prefix.sh"
temporary_wine_prefix
openbox >/dev/null 2>&1 &
manager=$!
trap 'kill "$manager"; wineserver_stop; rm -rf "$temp"' EXIT
ticks=$(getconf CLK_TCK)

cpu_ms() {  # cpu_ms PID: the process's user + system CPU time so far, in ms
    awk -v t="$ticks" '{sub(/^.*\) /, ""); print int(($12 + $13) * 1000 / t)}' "/proc/$1/stat"
}
server_pid() {  # this prefix's wineserver
    local p
    for p in $(pgrep -x wineserver64) $(pgrep -x wineserver); do
        tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
            { echo "$p"; return; }
    done
}

other_window() {  # other_window PID WINDOW: a shown window of the process other than WINDOW
    xdotool search --onlyvisible --pid "$1" 2>/dev/null | grep -vx "$(($2))" | head -1
}
browse_and_cancel() {  # browse_and_cancel WINDOW PID: a click on Browse, Escape in its dialog
    # Browse's place in the window at 96 DPI, the same in both windows.
    xdotool mousemove --window "$1" 455 166 click 1
    local dialog=""
    for _ in $(seq 100); do
        dialog=$(other_window "$2" "$1")
        [ -n "$dialog" ] && break
        sleep 0.1
    done
    [ -n "$dialog" ] || { echo "windows_idle.sh: Browse showed no dialog" >&2; return 1; }
    # Open for a few seconds, as a person reads it; the window manager has given it the focus
    # and gives it back to the window when it closes.
    sleep 3
    xdotool key Escape
    for _ in $(seq 100); do
        [ -z "$(other_window "$2" "$1")" ] && return 0
        sleep 0.1
    done
    echo "windows_idle.sh: the folder dialog stayed open" >&2
    return 1
}

idle_ms() {  # idle_ms untouched|dialog EXE ARGS...: prints "window wineserver" CPU ms
    local state=$1
    shift
    wine "$@" >/dev/null 2>&1 &
    local id pid server
    id=$(wait_window)
    pid=$(xprop -id "$id" _NET_WM_PID | awk '{print $3}')
    server=$(server_pid)
    # Past start-up (the first layout, fonts and the first refresh), then the window has the
    # keyboard focus and the pointer rests on it, as when a user has just looked at it.
    sleep 3
    if [ "$state" = dialog ]; then
        browse_and_cancel "$id" "$pid" || { wineserver_stop; return 1; }
        sleep 2
        xdotool mousemove --window "$id" 100 100
    else
        xdotool windowfocus "$id" mousemove --window "$id" 100 100
    fi
    sleep 2
    local a b sa sb
    a=$(cpu_ms "$pid") sa=$(cpu_ms "$server")
    sleep "$seconds"
    b=$(cpu_ms "$pid") sb=$(cpu_ms "$server")
    wineserver_stop
    wineserver -w 2>/dev/null || true
    echo "$((b - a)) $((sb - sa))"
}

printf '%-10s %-10s %6s %14s %14s\n' window state round "process ms" "wineserver ms"
for round in $(seq "$rounds"); do
    for state in untouched dialog; do
        read -r k ks <<<"$(idle_ms "$state" "$kelbrin")"
        printf '%-10s %-10s %6s %14s %14s\n' kelbrin "$state" "$round" "$k" "$ks"
        read -r w ws <<<"$(idle_ms "$state" "$wish" -encoding utf-8 "$here/idle_window.tcl")"
        printf '%-10s %-10s %6s %14s %14s\n' wish "$state" "$round" "$w" "$ws"
    done
done
echo "(CPU time over ${seconds} s of an untouched, mapped, focused window; dialog: after Browse's"
echo " folder dialog was shown and cancelled)"
