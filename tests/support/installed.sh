# shellcheck shell=bash
# Sourced by the script tests that start an installed copy of Kelbrin on the test's X display.
# start_installed BINARY HOME: starts BINARY as a fresh user whose files all lie below HOME,
# with a stand-in xdg-open first on PATH that writes its argument to HOME/opened, from HOME as
# working folder (so resources are found from the binary's place, not the working folder).
# Sets kelbrin_pid and kelbrin_window. stop_installed ends it.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs "$@" until it succeeds, for at most 30 seconds: a bound against hanging, not a timing.
wait_until() {
    local tries=300
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

start_installed() {
    local binary=$1 home=$2
    mkdir -p "$home/bin" "$home/tmp" "$home/config" "$home/data"
    cat >"$home/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >"$home/opened.part" && mv "$home/opened.part" "$home/opened"
EOF
    chmod +x "$home/bin/xdg-open"
    (cd "$home" && HOME=$home TMPDIR=$home/tmp XDG_CONFIG_HOME=$home/config \
        XDG_DATA_HOME=$home/data PATH=$home/bin:$PATH exec "$binary") &
    kelbrin_pid=$!
    find_window() {
        kelbrin_window=$(xdotool search --onlyvisible --pid "$kelbrin_pid" --name '^Kelbrin - v1.05$' \
            2>/dev/null | head -n 1)
        [ -n "$kelbrin_window" ]
    }
    wait_until find_window || fail "no window \"Kelbrin - v1.05\" from $binary"
}

stop_installed() {
    if [ -n "${kelbrin_pid:-}" ]; then
        kill "$kelbrin_pid" 2>/dev/null || true
        wait "$kelbrin_pid" 2>/dev/null || true
        kelbrin_pid=
    fi
}

# The sizes of the images in the window's _NET_WM_ICON, as "256x256 48x48 ...".
icon_sizes() {
    xprop -len 100000000 -notype -id "$1" 32c _NET_WM_ICON | sed 's/^[^=]*=//' | tr -d ' ' |
        tr , '\n' | awk '{ v[NR] = $1 }
            END { for (i = 1; i + 1 <= NR; i += 2 + v[i] * v[i + 1]) printf "%s%dx%d", (i > 1 ? " " : ""), v[i], v[i + 1] }'
}

# Checks that the installed program found its resources: it came up with all four icon sizes
# and logged no icon warning.
check_icon() {
    local window=$1 home=$2
    # The window manager property may land just after the window shows.
    all_icon_sizes() { [ "$(icon_sizes "$window")" = "256x256 48x48 32x32 16x16" ]; }
    wait_until all_icon_sizes || fail "window icon sizes: '$(icon_sizes "$window")'"
    ! grep -a 'w, icon' "$home/tmp/Kelbrin.log" || fail "icon warning in the diagnostic log"
}
