#!/usr/bin/env bash
# kelbrin-tasks installed into a prefix: its man page, the autostart entry of the reminder, the
# hidden entry for shortcut files and their MIME type. With the prefix's share/ in
# XDG_DATA_DIRS, xdg-mime names that entry as the default for shortcut files, and GIO (as file
# managers use it) opens a shortcut file by a double click's route through it.
set -euo pipefail
source "$KELBRIN_SOURCE_DIR/tests/support/installed.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# No blank in this prefix: xdg-mime splits its search path at blanks (install.sh covers the
# entries' quoting of a prefix with one).
prefix=$tmp/prefix
cmake --install "$KELBRIN_BUILD_DIR" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/kelbrin-tasks" ] || fail "no bin/kelbrin-tasks"
zcat "$prefix/share/man/man1/kelbrin-tasks.1.gz" | grep -q '^\.TH KELBRIN-TASKS 1' ||
    fail "no man page kelbrin-tasks.1"

opener=$prefix/share/applications/kelbrin-tasks-open.desktop
autostart=$prefix/etc/xdg/autostart/kelbrin-tasks-notify.desktop
desktop-file-validate "$opener" || fail "invalid $opener"
desktop-file-validate "$autostart" || fail "invalid $autostart"
for line in "Exec=$prefix/bin/kelbrin-tasks open %f" 'NoDisplay=true' \
    'MimeType=application/x-ms-shortcut;'; do
    grep -qxF "$line" "$opener" || fail "the shortcut entry lacks $line"
done
grep -qxF "Exec=$prefix/bin/kelbrin-tasks notify" "$autostart" || fail "autostart Exec"
# Left behind by a removed package, the entry must not fail at every login.
grep -qxF "TryExec=$prefix/bin/kelbrin-tasks" "$autostart" || fail "autostart TryExec"

# The morning reminder's user units, checked by systemd itself (ExecStart must be executable).
units=$prefix/lib/systemd/user
verified=$(cd "$units" && systemd-analyze verify --man=no kelbrin-tasks-notify.timer \
    kelbrin-tasks-notify.service kelbrin-tasks-calendar.timer kelbrin-tasks-calendar.service 2>&1) ||
    fail "systemd-analyze verify: $verified"
[ -z "$verified" ] || fail "systemd-analyze verify: $verified"
for timer in notify calendar; do
    grep -qxF 'Persistent=true' "$units/kelbrin-tasks-$timer.timer" || fail "the $timer timer is not persistent"
done
# The calendar service's command, as systemd would run it (its $$ are systemd's escaped $),
# writes the feed into the user's data folder, made when missing.
exec_start=$(sed -n 's/^ExecStart=//p' "$units/kelbrin-tasks-calendar.service")
mkdir -p "$tmp/feed-home/config/Ostvale/Kelbrin" "$tmp/feed-tasks"
touch "$tmp/feed-tasks/260120_report.xlsx"
printf '%s' "$tmp/feed-tasks" >"$tmp/feed-home/config/Ostvale/Kelbrin/value"
(export HOME=$tmp/feed-home XDG_CONFIG_HOME=$tmp/feed-home/config XDG_DATA_HOME=$tmp/feed-data
 eval "${exec_start//\$\$/\$}") || fail "the calendar service's command failed: $exec_start"
grep -q '^SUMMARY:260120_report.xlsx' "$tmp/feed-data/Ostvale/Kelbrin/Kelbrin.ics" ||
    fail "the calendar service wrote no feed in XDG_DATA_HOME"

# Completion for bash: registered as a function, and run by readline on a pseudo-terminal.
completion=$prefix/share/bash-completion/completions/kelbrin-tasks
[ "$(bash --norc -c "source '$completion' && complete -p kelbrin-tasks")" = \
    'complete -F _kelbrin_tasks kelbrin-tasks' ] || fail "no completion for kelbrin-tasks"
[ -s "$prefix/share/zsh/vendor-completions/_kelbrin-tasks" ] || fail "no completion for zsh"
mkdir -p "$tmp/completing/Ostvale/Kelbrin"
printf '/registered-only-folder,/registered team/tasks' >"$tmp/completing/Ostvale/Kelbrin/value"
typed=$(printf '%s\n' "source '$completion'" $'kelbrin-tasks li\t--help' \
    $'kelbrin-tasks list --help --folder /registered-o\t' \
    $'kelbrin-tasks list --help --folder /registered\\ t\t' exit |
    PATH=$prefix/bin:$PATH XDG_CONFIG_HOME=$tmp/completing TERM=dumb \
        script -qfec 'bash --norc --noprofile -i' /dev/null | tr -d '\r')
[[ $typed == *'usage: kelbrin-tasks list'* ]] || fail "li<TAB> did not complete to list: $typed"
[[ $typed == *'--folder /registered-only-folder'* ]] ||
    fail "--folder <TAB> did not offer the registered folder: $typed"
[[ $typed == *'--folder /registered\ team/tasks'* ]] ||
    fail "--folder <TAB> did not offer the folder with a blank whole: $typed"
! grep -q '^Hidden=true\|^NoDisplay=true' "$autostart" ||
    fail "the autostart entry must show in the desktop's start-up settings, to be switched off"

# The package's triggers run these two; a prefix install needs them by hand.
update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || fail "update-mime-database failed"
update-desktop-database "$prefix/share/applications" || fail "update-desktop-database failed"
mkdir -p "$tmp/home/bin" "$tmp/config" "$tmp/data"
cat >"$tmp/home/bin/xdg-open" <<STANDIN
#!/bin/sh
printf '%s\n' "\$#" "\$@" >"$tmp/opened.part" && mv "$tmp/opened.part" "$tmp/opened"
STANDIN
chmod +x "$tmp/home/bin/xdg-open"
export HOME=$tmp/home XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config \
    XDG_CONFIG_DIRS=$tmp/config XDG_DATA_DIRS=$prefix/share:/usr/share
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
default=$(xdg-mime query default application/x-ms-shortcut 2>/dev/null)
[ "$default" = kelbrin-tasks-open.desktop ] || fail "default for shortcuts: '$default'"

shortcut="$tmp/260101 web.lnk"
cp "$KELBRIN_SOURCE_DIR/tests/data/lnk/12_win10_url_http.lnk" "$shortcut"
type=$(gio info -a standard::content-type "$shortcut" 2>/dev/null | sed -n 's/.*content-type: //p')
[ "$type" = application/x-ms-shortcut ] || fail "GIO takes a shortcut file for '$type'"
PATH=$tmp/home/bin:$PATH gio open "$shortcut" 2>/dev/null || fail "gio open failed"
opened() { [ -e "$tmp/opened" ]; }
wait_until opened || fail "the launcher was not started"
[ "$(cat "$tmp/opened")" = $'1\nhttp://go.microsoft.com/fwlink/?LinkID=219472&clcid=0x409' ] ||
    fail "the launcher received: $(cat "$tmp/opened")"

# A prefix in the user's home (the README's ~/.local): the reminder goes where the desktop and
# systemd look for the user's own entries and units, not below the prefix; uninstall.sh, in the
# same environment, takes them back and leaves no folder of the prefix's layout behind.
user=$tmp/user
mkdir -p "$user/home"
for config_home in "" "$user/config"; do
    (
        export HOME=$user/home XDG_CONFIG_HOME=$config_home
        unset XDG_DATA_HOME
        cmake --install "$KELBRIN_BUILD_DIR" --prefix "$HOME/.local" >/dev/null
        autostart=${config_home:-$HOME/.config}/autostart/kelbrin-tasks-notify.desktop
        grep -qxF "Exec=$HOME/.local/bin/kelbrin-tasks notify" "$autostart" ||
            fail "no autostart entry at $autostart"
        units=$HOME/.local/share/systemd/user
        [ -f "$units/kelbrin-tasks-notify.timer" ] && [ -f "$units/kelbrin-tasks-notify.service" ] ||
            fail "no user units in $units"
        [ ! -e "$HOME/.local/etc" ] && [ ! -e "$HOME/.local/lib/systemd" ] ||
            fail "the reminder went below the prefix"
        bash "$KELBRIN_SOURCE_DIR/scripts/uninstall.sh" "$KELBRIN_BUILD_DIR" "$HOME/.local" >/dev/null
        [ ! -e "$autostart" ] || fail "uninstall left $autostart"
        left=$(find "$HOME" ! -type d; find "$HOME/.local" -mindepth 2 -type d)
        [ -z "$left" ] || fail "uninstall left: $left"
    )
done
echo "tasks install: ok"
