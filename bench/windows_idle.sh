#!/usr/bin/env bash
# Idle CPU of the Windows build's window under Wine, beside wish showing the same widgets
# (idle_window.tcl), in one run: one window at a time in a fresh Japanese prefix, mapped, focused
# and left untouched; the CPU time (user + system) of its process and of wineserver over 20 s,
# several rounds each. Run it on a display (xvfb-run).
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
ticks=$(getconf CLK_TCK)

cpu_ms() {  # cpu_ms PID: the process's user + system CPU time so far, in ms
    awk -v t="$ticks" '{sub(/^.*\) /, ""); print int(($12 + $13) * 1000 / t)}' "/proc/$1/stat"
}
server_pid() {  # this prefix's wineserver
    local p
    for p in $(pgrep -x wineserver64) $(pgrep -x wineserver); do
        tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
            { echo "$p"; return; }
    done
}

idle_ms() {  # idle_ms EXE ARGS...: prints "window wineserver" CPU ms over the interval
    wine "$@" >/dev/null 2>&1 &
    local id pid server
    id=$(wait_window)
    pid=$(xprop -id "$id" _NET_WM_PID | awk '{print $3}')
    server=$(server_pid)
    # Past start-up (the first layout, fonts and the first refresh), then the window has the
    # keyboard focus and the pointer rests on it, as when a user has just looked at it.
    sleep 3
    xdotool windowfocus "$id" mousemove --window "$id" 100 100
    sleep 2
    local a b sa sb
    a=$(cpu_ms "$pid") sa=$(cpu_ms "$server")
    sleep "$seconds"
    b=$(cpu_ms "$pid") sb=$(cpu_ms "$server")
    wineserver_stop
    wineserver -w 2>/dev/null || true
    echo "$((b - a)) $((sb - sa))"
}

printf '%-10s %6s %14s %14s\n' window round "process ms" "wineserver ms"
for round in $(seq "$rounds"); do
    read -r k ks <<<"$(idle_ms "$kelbrin")"
    printf '%-10s %6s %14s %14s\n' kelbrin "$round" "$k" "$ks"
    read -r w ws <<<"$(idle_ms "$wish" -encoding utf-8 "$here/idle_window.tcl")"
    printf '%-10s %6s %14s %14s\n' wish "$round" "$w" "$ws"
done
echo "(CPU time over ${seconds} s of an untouched, mapped, focused window)"
