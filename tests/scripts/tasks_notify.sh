#!/usr/bin/env bash
# kelbrin-tasks notify against a real notification server (notification-daemon) on a private
# session bus, with dbus-monitor recording every Notify call: the summary, body,
# urgency, desktop entry and button that went out, the button pressed with xdotool starting the
# window beside the command, nothing sent when nothing is due, an error when no server can be
# reached, and a failed open and an undo shown on the desktop when standard error is not a
# terminal.
set -euo pipefail
: "${KELBRIN_BUILD_DIR:?the build folder}"
source "$KELBRIN_SOURCE_DIR/tests/support/installed.sh"
tasks=$KELBRIN_BUILD_DIR/kelbrin-tasks
daemon=/usr/lib/notification-daemon/notification-daemon
[ -x "$daemon" ] || fail "no $daemon (Debian: notification-daemon)"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
if [ -z "${KELBRIN_PRIVATE_BUS:-}" ]; then
    KELBRIN_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
work=$(mktemp -d)
export NO_AT_BRIDGE=1
# English, whatever this machine's locale; a Japanese user's notification is checked below.
unset LANGUAGE LC_ALL LC_MESSAGES
export LANG=C.UTF-8
"$daemon" &
daemon_pid=$!
dbus-monitor --session "type=method_call,interface=org.freedesktop.Notifications,member=Notify" \
    >"$work/calls" &
monitor_pid=$!
trap 'kill $monitor_pid $daemon_pid 2>/dev/null || true; rm -rf "$work"' EXIT

server_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications | grep -q true
}
wait_until server_up || fail "the notification server did not start"
monitoring() { grep -q 'member=NameLost' "$work/calls"; }
wait_until monitoring || fail "dbus-monitor did not start"
notify_calls() { grep -c 'member=Notify' "$work/calls" || true; }

# Nothing due (a task of tomorrow, a done one, an undated file): nothing is sent.
mkdir -p "$work/quiet/済" "$work/due/sub"
touch "$work/quiet/260116_tomorrow" "$work/quiet/済/260101_done" "$work/quiet/notes.txt"
"$tasks" notify --today 2026-01-15 --folder "$work/quiet" || fail "notify with nothing due ended with $?"

# Overdue and today's tasks from two folders, with markup characters in a name.
touch "$work/due/260114_plan & <draft>.txt" "$work/due/sub/260115_report" "$work/due/260120_later"
touch "$work/quiet/260115_call"
# The command waits while its notification, with the button "Open", shows; a copy of it with a
# stand-in window program beside it shows what the button starts.
mkdir -p "$work/bin"
cp "$tasks" "$work/bin/kelbrin-tasks"
printf '#!/bin/sh\ntouch "%s/window-started"\n' "$work" >"$work/bin/kelbrin"
chmod +x "$work/bin/kelbrin"
"$work/bin/kelbrin-tasks" notify --today 2026-01-15 --folder "$work/due" --folder "$work/quiet" &
notify_pid=$!
sent() { [ "$(notify_calls)" -ge 1 ]; }
wait_until sent || fail "no Notify call reached the bus"
[ "$(notify_calls)" -eq 1 ] || fail "$(notify_calls) Notify calls; one was expected"
expected='   string "Kelbrin"
   uint32 0
   string "kelbrin"
   string "Kelbrin: 1 overdue, 2 due today"
   string "2026-01-14  260114_plan &amp; &lt;draft&gt;.txt
2026-01-15  sub/260115_report
2026-01-15  260115_call"
   array [
      string "open"
      string "Open"
   ]
   array [
      dict entry(
         string "desktop-entry"
         variant             string "kelbrin"
      )
      dict entry(
         string "urgency"
         variant             byte 2
      )'
[[ $(cat "$work/calls") == *"$expected"* ]] || fail "the notification sent: $(cat "$work/calls")"
kill -0 "$notify_pid" 2>/dev/null || fail "notify ended while its button showed"
popup_shown() { popup=$(xdotool search --onlyvisible --name '^Notification$' | head -1) && [ -n "$popup" ]; }
wait_until popup_shown || fail "no notification popup on the display"
# The button sits at the popup's lower right (notification-daemon's own layout), once the
# popup has taken its place: a busy machine may still be placing it when it first shows.
placed() {
    local first
    first=$(xdotool getwindowgeometry --shell "$popup") && sleep 0.3 &&
        [ "$first" = "$(xdotool getwindowgeometry --shell "$popup")" ]
}
wait_until placed || fail "the popup did not settle"
eval "$(xdotool getwindowgeometry --shell "$popup")"
xdotool mousemove $((X + WIDTH - 82)) $((Y + HEIGHT - 39)) click 1
started() { [ -e "$work/window-started" ]; }
wait_until started || fail "the button did not start the window"
status=0
wait "$notify_pid" || status=$?
[ "$status" -eq 0 ] || fail "notify ended with $status"

# A Japanese user gets the notification in Japanese.
calls_before=$(notify_calls)
LANG=ja_JP.UTF-8 "$tasks" notify --today 2026-01-15 --folder "$work/due" &
notify_pid=$!
shown() { [ "$(notify_calls)" -gt "$calls_before" ]; }
wait_until shown || fail "no Notify call for the Japanese user"
kill "$notify_pid" 2>/dev/null || true
wait "$notify_pid" 2>/dev/null || true
grep -qF 'string "Kelbrin: 期限切れ 1 件、今日まで 1 件"' "$work/calls" || fail "$(cat "$work/calls")"

# A shortcut that cannot be opened, from a file manager (standard error not a terminal).
printf '#!/bin/sh\nexit 4\n' >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
touch "$work/target.txt"
cp "$KELBRIN_SOURCE_DIR/tests/data/lnk/12_win10_url_http.lnk" "$work/260101_web.lnk"
calls_before=$(notify_calls)
status=0
PATH=$work/bin:$PATH "$tasks" open "$work/260101_web.lnk" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "a failed open ended with $status"
grep -q 'xdg-open failed with exit status 4' "$work/err" || fail "$(cat "$work/err")"
shown() { [ "$(notify_calls)" -gt "$calls_before" ]; }
wait_until shown || fail "the failed open was not shown on the desktop"
grep -q 'string "Kelbrin: cannot open 260101_web.lnk"' "$work/calls" || fail "$(cat "$work/calls")"

# undo from the desktop entry's action (standard error not a terminal): its outcome shows.
mkdir -p "$work/undo"
touch -d '2026-01-01 10:00' "$work/undo/260101_report.txt"
undo_user() { XDG_DATA_HOME=$work/data "$tasks" "$@" >/dev/null 2>"$work/err"; }
undo_user "done" "$work/undo/260101_report.txt" || fail "done ended with $?: $(cat "$work/err")"
calls_before=$(notify_calls)
undo_user undo || fail "undo ended with $?: $(cat "$work/err")"
wait_until shown || fail "the undo was not shown on the desktop"
[ -e "$work/undo/260101_report.txt" ] && [ ! -e "$work/undo/済" ] || fail "the done was not taken back"
grep -q 'string "Kelbrin: taken back"' "$work/calls" || fail "$(cat "$work/calls")"
grep -qF "taken back: 済 $work/undo/済/" "$work/calls" || fail "$(cat "$work/calls")"
calls_before=$(notify_calls)
undo_user undo || fail "undo with nothing left ended with $?: $(cat "$work/err")"
wait_until shown || fail "an undo with nothing left was not shown on the desktop"
grep -q 'string "Kelbrin: nothing to take back"' "$work/calls" || fail "$(cat "$work/calls")"

# No reachable bus: an error on standard error and status 1, not silence.
status=0
DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus "$tasks" notify --today 2026-01-15 --folder "$work/due" \
    2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "notify without a bus ended with $status"
grep -q '^kelbrin-tasks: cannot show the notification' "$work/err" || fail "$(cat "$work/err")"
# libnotify is loaded only to send: hidden in a private mount namespace, notify names what is
# missing, while list still works.
library=$(ldconfig -p | awk '$1 == "libnotify.so.4" && !found { print $NF; found = 1 }')
if [ -n "$library" ] && unshare -m true 2>/dev/null; then
    hidden() { unshare -m bash -c 'mount --bind /dev/null "$1" && shift && exec "$@"' _ "$library" "$@"; }
    hidden "$tasks" list --today 2026-01-15 --folder "$work/due" >"$work/list" || fail "list without libnotify ended with $?"
    grep -q 260114_plan "$work/list" || fail "list without libnotify: $(cat "$work/list")"
    status=0
    hidden "$tasks" notify --today 2026-01-15 --folder "$work/due" 2>"$work/err" || status=$?
    [ "$status" -eq 1 ] || fail "notify without libnotify ended with $status"
    grep -q '^kelbrin-tasks: cannot load libnotify.so.4' "$work/err" || fail "$(cat "$work/err")"
else
    echo "skipped: no libnotify.so.4 in the linker cache, or no mount namespace (unshare -m)" >&2
fi
echo "tasks notify: ok"
