#!/usr/bin/env bash
# Installs the build with `make install` into a temporary prefix with a blank in its path,
# checks the layout and the desktop integration, then starts the installed program: it must
# find its resources from its own place, show its icon, and hand the installed guide's file URL
# to the launcher when HELP is clicked. `make uninstall` then leaves nothing behind
# but the prefix's top folders.
set -euo pipefail
source "$KELBRIN_SOURCE_DIR/tests/support/installed.sh"

tmp=$(mktemp -d)
trap 'stop_installed; rm -rf "$tmp"' EXIT
prefix="$tmp/opt/kelbrin apps"
# The project's own make targets, on this test's build (-o build: as built, not rebuilt).
project_make() {
    make -s --no-print-directory -C "$KELBRIN_SOURCE_DIR" -o build "$@" \
        BUILD="$KELBRIN_BUILD_DIR" PREFIX="$prefix" >"$tmp/make.txt" 2>&1 ||
        fail "make $*: $(tail -n 5 "$tmp/make.txt")"
}
project_make install

# Layout: program, resources (without the script that draws the icon, and without the Windows
# icon), themed icons, each shipped once: share/kelbrin links to them.
[ -x "$prefix/bin/kelbrin" ] || fail "no bin/kelbrin"
for f in icon.png icon-48.png icon-32.png icon-16.png guide/index.html; do
    [ -f "$prefix/share/kelbrin/$f" ] || fail "no share/kelbrin/$f"
done
[ ! -e "$prefix/share/kelbrin/make_icon.sh" ] || fail "the icon script was installed"
[ ! -e "$prefix/share/kelbrin/icon.ico" ] || fail "the Windows icon was installed"
for size in 16 32 48 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/kelbrin.png"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "bad icon $icon"
done
icons=$(find "$prefix" -type f -name '*.png' | wc -l)
[ "$icons" -eq 4 ] || fail "$icons PNG files installed, not the 4 themed icons"

# The manual page and the documentation files a package carries.
zcat "$prefix/share/man/man1/kelbrin.1.gz" | grep -q '^\.TH KELBRIN 1 ' || fail "no manual page"
man -l "$prefix/share/man/man1/kelbrin.1.gz" 2>/dev/null | grep -q -- '--watch' ||
    fail "the manual page does not render with its options"
[ -s "$prefix/share/doc/kelbrin/copyright" ] || fail "no copyright file"
zcat "$prefix/share/doc/kelbrin/changelog.gz" | grep -q '^kelbrin (1\.05) ' || fail "no changelog"

# The installed guide is Linux's, naming its places.
bash "$KELBRIN_SOURCE_DIR/tests/scripts/guide_places.sh" linux \
    "$prefix/share/kelbrin/guide/index.html" >/dev/null || fail "the installed guide is not Linux's"
# The guide opens offline: it loads nothing from the network.
! grep -Eq '(src|href)="(https?:)?//' "$prefix/share/kelbrin/guide/index.html" ||
    fail "the guide refers to the network"

# The menu entry: valid, named in English and Japanese, starting the installed program.
entry="$prefix/share/applications/kelbrin.desktop"
desktop-file-validate "$entry" || fail "invalid desktop entry"
for key in 'Name=Kelbrin' 'Name\[ja\]=.' 'Comment=.' 'Comment\[ja\]=.' 'Icon=kelbrin' \
    'Categories=.' 'Type=Application'; do
    grep -q "^$key" "$entry" || fail "desktop entry lacks $key"
done
grep -qxF "Exec=\"$prefix/bin/kelbrin\"" "$entry" || fail "Exec: $(grep ^Exec "$entry")"
# Its action "Undo the last operation" runs the installed kelbrin-tasks undo (its Exec quoting
# is the shell's for this path).
grep -qxF 'Name[ja]=最後の操作を取り消す' "$entry" || fail "the undo action has no Japanese name"
action=$(sed -n '/^\[Desktop Action undo\]/,/^\[/s/^Exec=//p' "$entry")
[ "$action" = "\"$prefix/bin/kelbrin-tasks\" undo" ] || fail "the undo action runs: $action"
undone=$(export XDG_DATA_HOME="$tmp/undo-data" && eval "$action" 2>&1) || fail "the undo action: $undone"
[ "$undone" = "nothing to take back" ] || fail "the undo action printed: $undone"

home="$tmp/home"
start_installed "$prefix/bin/kelbrin" "$home"
check_icon "$kelbrin_window" "$home"

# HELP is the window's only blue text: click the middle of it.
help_box() {
    box=$(xwd -silent -id "$kelbrin_window" |
        convert xwd:- -fuzz 30% -fill black +opaque blue -fill white -opaque blue -format '%@' info:)
    [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -gt 5 ]
}
wait_until help_box || fail "no HELP link in the window"
x=$((BASH_REMATCH[3] + BASH_REMATCH[1] / 2))
y=$((BASH_REMATCH[4] + BASH_REMATCH[2] / 2))
xdotool mousemove --window "$kelbrin_window" "$x" "$y" click 1
wait_until test -f "$home/opened" || fail "HELP started no launcher"
expected="file://${prefix// /%20}/share/kelbrin/guide/index.html"
[ "$(cat "$home/opened")" = "$expected" ] || fail "HELP opened '$(cat "$home/opened")', not $expected"
stop_installed

project_make uninstall
left=$(find "$prefix" ! -type d)
[ -z "$left" ] || fail "make uninstall left: $left"
# Of the folders, only the prefix's own top ones (bin, share, ...) may stay.
left=$(find "$prefix" -mindepth 2 -type d)
[ -z "$left" ] || fail "make uninstall left folders: $left"
echo "installed program came up with its icon; HELP opened $expected; uninstall removed it all"
