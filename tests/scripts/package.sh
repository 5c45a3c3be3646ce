#!/usr/bin/env bash
# Builds the Debian package with CPack, checks that it declares what the program needs at run
# time, that apt can resolve it on a machine that has none of it and that lintian finds nothing
# to fix, then unpacks it into a scratch root and starts the program from there.
set -euo pipefail
source "$KELBRIN_SOURCE_DIR/tests/support/installed.sh"

tmp=$(mktemp -d)
trap 'stop_installed; rm -rf "$tmp"' EXIT
cpack --config "$KELBRIN_BUILD_DIR/CPackConfig.cmake" -B "$tmp/out" >/dev/null
debs=("$tmp"/out/kelbrin_1.05_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no package kelbrin_1.05_*.deb"
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Package)" = kelbrin ] || fail "package name"

# Each needed package, or alternative group, must be one entry of Depends (versions aside).
depends=$(dpkg-deb -f "$deb" Depends | sed 's/ *([^)]*)//g; s/, */\n/g')
for need in libtk8.6 libtcl8.6 tkdnd libicu72 'fonts-ipafont-gothic | fonts-noto-cjk' xdg-utils; do
    grep -qxF "$need" <<<"$depends" || fail "Depends lacks '$need': $(dpkg-deb -f "$deb" Depends)"
done

# apt resolves the package as if nothing were installed: everything it needs comes along.
# That takes the package lists, which a machine that never ran apt-get update lacks.
empty_status="$tmp/status"
: >"$empty_status"
apt_empty=(-o "Dir::State::status=$empty_status" -o Debug::NoLocking=1)
if compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
    apt-get "${apt_empty[@]}" install -s --no-install-recommends "$deb" >"$tmp/apt.txt" 2>&1 ||
        fail "apt cannot resolve the package: $(tail -n 5 "$tmp/apt.txt")"
    for pkg in kelbrin libtk8.6 libtcl8.6 tkdnd libicu72 fonts-ipafont-gothic xdg-utils; do
        grep -q "^Inst $pkg " "$tmp/apt.txt" || fail "apt would not install $pkg"
    done
else
    echo "SKIP apt resolution: no package lists (run apt-get update)"
fi

# lintian as a Debian maintainer runs it: no error and no warning.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$tmp/lintian.txt" 2>&1 ||
    fail "lintian: $(cat "$tmp/lintian.txt")"

# A scratch install: the program runs from the unpacked tree and finds its resources there.
root="$tmp/root"
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/kelbrin.desktop" || fail "invalid desktop entry"
grep -qx 'Exec=/usr/bin/kelbrin' "$root/usr/share/applications/kelbrin.desktop" ||
    fail "Exec is not /usr/bin/kelbrin"
[ -f "$root/usr/share/icons/hicolor/48x48/apps/kelbrin.png" ] || fail "no themed icon"
# kelbrin-tasks: its login reminder is a system autostart entry, kept as a configuration file.
grep -qxF 'Exec=/usr/bin/kelbrin-tasks notify' "$root/etc/xdg/autostart/kelbrin-tasks-notify.desktop" ||
    fail "no autostart entry running /usr/bin/kelbrin-tasks notify"
dpkg-deb -I "$deb" conffiles | grep -qxF /etc/xdg/autostart/kelbrin-tasks-notify.desktop ||
    fail "the autostart entry is not a conffile"
grep -qxF 'Exec=/usr/bin/kelbrin-tasks open %f' "$root/usr/share/applications/kelbrin-tasks-open.desktop" ||
    fail "no entry opening shortcut files with /usr/bin/kelbrin-tasks"
grep -qx 'libnotify4' <<<"$depends" || fail "Depends lacks libnotify4"
start_installed "$root/usr/bin/kelbrin" "$tmp/home"
check_icon "$kelbrin_window" "$tmp/home"
echo "$(basename "$deb") declares its dependencies and runs from a scratch root"
