#!/usr/bin/env bash
# A share that stops answering (the latency file system's process stopped, as a file server
# over a VPN stalls) never traps the window, started on it or refreshed onto it: the window
# keeps itself drawn, takes nothing the user does (a press, typing, a drop, a send), and a close
# request from another X client ends the process within 3 s with the settings saved as at any
# close, though the scan's threads are still blocked in the share.
#   stalled_share.sh [smb]   with smb, the share is a real one (smbd, mounted through smbnetfs,
#                            support/smb_share.sh) whose server is stopped, and at last killed
set -euo pipefail
kind=${1:-slowfs}
: "${KELBRIN_CLOSE_REQUEST:?the X client that sends the close request}"
source "$KELBRIN_SOURCE_DIR/tests/support/installed.sh"
slowfs=$KELBRIN_BUILD_DIR/tests/slowfs
xdnd_drag=$KELBRIN_BUILD_DIR/tests/xdnd_drag
if [ ! -r /dev/fuse ] || [ ! -w /dev/fuse ]; then
    echo "SKIP: FUSE is not available here (/dev/fuse cannot be opened)"
    exit 77
fi

tmp=$(mktemp -d)
daemon=
dragger=
smb_state=
smb() { # smb COMMAND ARGS...: asks support/smb_share.sh and prints its answer
    rm -f "$tmp/smb-reply"
    bash "$KELBRIN_SOURCE_DIR/tests/support/smb_share.sh" "$tmp/smb-reply" "$1" "$smb_state" "${@:2}"
    cat "$tmp/smb-reply"
}
cleanup() {
    set +e
    # The server goes first: a window whose scan waits on it can end only then.
    [ -n "$smb_state" ] && smb end >/dev/null
    stop_installed
    [ -n "$dragger" ] && kill "$dragger" 2>/dev/null
    if [ -n "$daemon" ]; then
        kill -CONT "$daemon" 2>/dev/null
        umount -l "$tmp/share" 2>/dev/null
        kill "$daemon" 2>/dev/null
        wait "$daemon" 2>/dev/null
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
home="$tmp/home"
value="$home/config/Ostvale/Kelbrin/value"
local_folder="$tmp/local"
share="$tmp/share"
mkdir -p "$local_folder" "$tmp/served/p/q" "$share"
touch "$local_folder/260103_local.txt" "$tmp/served/260101_a.txt" "$tmp/served/p/q/260102_b.txt"

mounted() { mountpoint -q "$share"; }
if [ "$kind" = smb ]; then
    smb_state="$tmp/smb"
    mkdir -p "$smb_state"
    reply=$(smb start "$tmp/served")
    case $reply in
        "ok "*) share=${reply#ok } ;;
        "skip "*) echo "SKIP: ${reply#skip }"; exit 77 ;;
        *) fail "the SMB share did not start: $reply" ;;
    esac
    stall() { [ "$(smb stop)" = ok ] || fail "smbd could not be stopped"; }
    resume() { [ "$(smb cont)" = ok ] || fail "smbd could not be let go on"; }
else
    "$slowfs" "$tmp/served" "$share" --delay-us 1000 </dev/null >/dev/null 2>&1 &
    daemon=$!
    wait_until mounted || fail "slowfs did not mount"
    stall() { kill -STOP "$daemon"; }
    resume() { kill -CONT "$daemon"; }
fi

# The stored value: both folders registered (in the order the slots sort), the given current
# folder, the local folder as destination, and a label.
registered() { printf '%s\n' "$local_folder" "$share" | LC_ALL=C sort; }
store() {
    local fields
    mapfile -t fields < <(registered)
    while [ "${#fields[@]}" -lt 32 ]; do fields+=(""); done
    fields+=("$1" "$local_folder" "label")
    mkdir -p "$(dirname "$value")"
    (IFS=,; printf '%s' "${fields[*]}") >"$value"
}
expected_value() {
    local fields
    mapfile -t fields < <(registered)
    while [ "${#fields[@]}" -lt 32 ]; do fields+=(""); done
    fields+=("$1" "$local_folder" "label")
    (IFS=,; printf '%s' "${fields[*]}")
}

# Runs a Tcl script in the Tk application APP (Tk's send) and prints its result; with -async it
# does not wait for it. `app_of PID` prints the name of the process's application: another
# program on the display may be named as the window is.
cat >"$tmp/send.tcl" <<'TCL'
package require Tk
wm withdraw .
lassign $argv how app script
if {$how eq "-async"} {
    send -async $app $script
    update
} elseif {$how eq "app_of"} {
    foreach name [winfo interps] {
        if {![catch {send $name pid} p] && $p == $app} {
            puts $name
            exit 0
        }
    }
    exit 1
} else {
    puts [send $app $script]
}
exit 0
TCL
in_window() { tclsh8.6 "$tmp/send.tcl" sync "$app" "$1"; }

# The dark green of the "select directory" frame is drawn by the window itself: the grey block
# of a window that does not draw has none of it.
drawn() {
    import -window "$kelbrin_window" "$tmp/shot.png" 2>/dev/null &&
        [ "$(convert "$tmp/shot.png" -format %c histogram:info:- |
            awk '/#2F5D3A/ { n += $1 } END { print n + 0 }')" -gt 1000 ]
}
# The window, once drawn, unmapped and mapped again: Xvfb keeps no copy of it, so the window
# must paint itself anew.
redrawn() {
    wait_until drawn || return 1
    sleep 0.5  # what start-up draws is drawn by now
    xdotool windowunmap --sync "$kelbrin_window" windowmap --sync "$kelbrin_window"
    local tries=30
    until drawn; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# Sends the close request, gives GONE (a command) 3 s (10 checks of 0.3 s) to hold, and checks
# that the close saved the share as the current folder.
close_saving_the_share() {  # close_saving_the_share GONE
    "$KELBRIN_CLOSE_REQUEST" "$kelbrin_window" || fail "the close request could not be sent"
    for _ in $(seq 10); do
        $1 && break
        sleep 0.3
    done
    $1 || fail "the window stayed open 3 s after the close request"
    [ "$(cat "$value")" = "$(expected_value "$share")" ] ||
        fail "the settings saved at the close are $(cat "$value")"
}

# The close request ends the process within 3 s (10 checks of 0.3 s), with status 0. The SMB
# client has passed the scan's request on to the stopped server, so the system keeps that thread,
# and with it the process, until the server answers: there the window must be gone within 3 s,
# and the process end once the server goes on.
closes() {
    # Both cases close with the share as the current folder, saved while it still stalls.
    if [ "$kind" = smb ]; then
        close_saving_the_share window_gone
    else
        close_saving_the_share process_gone
    fi
    [ "$kind" = slowfs ] || resume
    local status=0
    wait "$kelbrin_pid" || status=$?
    kelbrin_pid=
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

messages() { tr -d '\r' <"$home/tmp/Kelbrin.log" | cut -d, -f3-; }

# Whether the window is gone from the display.
window_gone() { ! xwininfo -id "$kelbrin_window" >/dev/null 2>&1; }
process_gone() { ! kill -0 "$kelbrin_pid" 2>/dev/null; }

# 1. Started on the stalled share: the window shows drawn before the scan ends, and closes.
store "$share"
stall
start_installed "$KELBRIN_BINARY" "$home"
redrawn || fail "the window started on the stalled share is not drawn"
cp "$tmp/shot.png" "$tmp/start-up.png"
closes
[ "$(cat "$value")" = "$(expected_value "$share")" ] ||
    fail "the settings saved at the close are $(cat "$value")"
messages | tail -n 1 | grep -q '^ -, set_reg, ' || fail "no set_reg line at the end: $(messages)"
resume
echo "started on the stalled share: drawn, and closed with the settings saved"

# 2. Refreshed onto the stalled share: the user picks it in the folder box while it stalls.
rm -rf "$home"
store "$local_folder"
start_installed "$KELBRIN_BINARY" "$home"
answers() { app=$(tclsh8.6 "$tmp/send.tcl" app_of "$kelbrin_pid" "") 2>/dev/null; }
wait_until answers || fail "the window does not answer send"
# The middle of a widget, relative to the window, and on the screen.
inside() { in_window "list [expr {[winfo rootx $1] - [winfo rootx .] + [winfo width $1] / 2}] \
    [expr {[winfo rooty $1] - [winfo rooty .] + [winfo height $1] / 2}]"; }
on_screen() { in_window "list [expr {[winfo rootx $1] + [winfo width $1] / 2}],[expr \
    {[winfo rooty $1] + [winfo height $1] / 2}]"; }
read -r folder_x folder_y <<<"$(inside .f.dir.dpf)"
read -r del_x del_y <<<"$(inside .f.set.del)"
drop_point=$(on_screen .f.op)
[ "$(in_window ".f.op.dp6 get")" = "260103_local.txt" ] || fail "the local folder is not listed"
# The folder box lists the slots sorted by path, and the share's place beside the local folder
# depends on where its mount lies (the SMB client's lies beside the test's folder, not in it):
# the keys that move from the local folder to the share. A key past the list's end stays on the
# local folder, whose quick refresh would be over before the presses below.
if [ "$(registered | head -n 1)" = "$share" ]; then
    to_share=Up to_local=Down
else
    to_share=Down to_local=Up
fi
stall
xdotool mousemove --window "$kelbrin_window" "$folder_x" "$folder_y" click 1
posted() { xdotool search --onlyvisible --class ComboboxPopdown >/dev/null 2>&1; }
wait_until posted || fail "the folder box did not open its list"
xdotool key "$to_share" Return
refreshing() { [ "$(messages | grep -c '^ -, update$')" -eq 2 ]; }
wait_until refreshing || fail "picking the share did not refresh: $(messages)"
sleep 0.5  # the refresh now waits for the scan
# ...which is held in the share: a thread of the process waits for the FUSE daemon's answer.
waits_on_share() { grep -qx request_wait_answer "/proc/$kelbrin_pid/task/"*/wchan; }
waits_on_share || fail "the refresh is not held in the share: $(messages)"
# A press of Delete (it would remove a slot), the keys that pick the local folder again in the
# folder box, which keeps the keyboard focus (a refresh inside the refresh), a drop of a file (it
# would make a shortcut in the local folder) and a script sent from outside: none may run.
xdotool mousemove --window "$kelbrin_window" "$del_x" "$del_y" click 1
xdotool key Down "$to_local" Return
"$xdnd_drag" "file://$local_folder/260103_local.txt" "$drop_point" >/dev/null 2>&1 &
dragger=$!
tclsh8.6 "$tmp/send.tcl" -async "$app" "close [open {$tmp/sent} w]"
redrawn || fail "the window refreshing onto the stalled share does not redraw"
closes
[ "$(cat "$value")" = "$(expected_value "$share")" ] ||
    fail "the settings saved at the close are $(cat "$value"), not the picked folder as stored"
[ ! -e "$tmp/sent" ] || fail "the sent script ran during the refresh"
[ "$(ls "$local_folder")" = "260103_local.txt" ] || fail "the drop made $(ls "$local_folder")"
messages | tail -n 1 | grep -q '^ -, set_reg, ' || fail "lines after the refresh: $(messages)"
[ "$(messages | grep -c '^ -, update$')" -eq 2 ] || fail "more refreshes ran: $(messages)"
echo "refreshed onto the stalled share: drawn, no input taken, closed with the picked folder saved"

# 3. On the SMB share, the server killed in the middle of the refresh at start-up, while the scan
# waits in it (stopped once the walk is under way, so that a request is out when it dies, and the
# walk over 1000 folders lasts long enough to be caught at it): smbnetfs then answers the scan with
# an error within seconds, or holds it for minutes (as the walk's own test saw). Either way the
# window must not lose a registered folder nor report the cut walk as a full one, and must close
# with the settings saved; neither folder may change, and neither daemon stay behind.
if [ "$kind" = smb ]; then
    for i in $(seq 1000); do mkdir -p "$tmp/served/k$i" && touch "$tmp/served/k$i/260101_k.txt"; done
    contents() { (cd "$1" && find . -printf '%p %s %T@\n' | LC_ALL=C sort); }
    contents "$tmp/served" >"$tmp/served.before"
    contents "$local_folder" >"$tmp/local.before"
    rm -rf "$home"
    store "$share"
    start_installed "$KELBRIN_BINARY" "$home"
    wait_until waits_on_share || fail "the refresh at start-up never waited in the share"
    stall
    wait_until waits_on_share || fail "the refresh ended before the server was stopped: $(messages)"
    [ "$(smb kill)" = ok ] || fail "smbd could not be killed"
    # A bound of 30 s, as the walk's test has: past it, smbnetfs holds the request as if the
    # server were stopped, and the window must close all the same.
    cut_short() { messages | grep -q '^ e, can.t list, '; }
    held=
    wait_until cut_short || true
    if cut_short; then
        line=$(messages | grep '^ e, can.t list, ')
        # The folder the walk failed in, on the share, and the cause the system gave.
        [[ $line == " e, can't list, $share"* ]] && grep -Eq ", (Input/output error|Software \
caused connection abort|Connection reset by peer|Transport endpoint is not connected)$" <<<"$line" ||
            fail "the cut walk is told as: $line"
        wait_until answers || fail "the window takes no input after the cut refresh"
        [ "$(in_window "wm title .")" = "Kelbrin - v1.05" ] || fail "send does not reach the window"
        echo "the server killed mid-refresh: the walk ended, told as $line"
    elif waits_on_share; then
        redrawn || fail "the window held by the killed server does not redraw"
        echo "smbnetfs held the scan's request 30 s after the server was killed: $(messages)" >&2
        held=yes
    else
        fail "the walk ended on the killed server and no line says so: $(messages)"
    fi
    close_saving_the_share window_gone
    # A request still held ends when the client goes; the process then ends at once.
    [ -z "$held" ] || [ "$(smb kill-client)" = ok ] || fail "smbnetfs could not be killed"
    ended() { [ ! -e "/proc/$kelbrin_pid" ] || [ "$(awk '{ print $3 }' "/proc/$kelbrin_pid/stat")" = Z ]; }
    wait_until ended || fail "the program did not end once the share's client was gone"
    status=0
    wait "$kelbrin_pid" || status=$?
    kelbrin_pid=
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
    server_conf="$(cat "$smb_state/server")/smb.conf" mount=$(cat "$smb_state/mount")
    smb end >/dev/null
    smb_state=
    ! pgrep -f -- "$server_conf" >/dev/null || fail "an smbd was left behind"
    ! pgrep -f -- "smbnetfs $mount" >/dev/null || fail "an smbnetfs was left behind"
    [ "$(contents "$tmp/served")" = "$(cat "$tmp/served.before")" ] || fail "the share's folder changed"
    [ "$(contents "$local_folder")" = "$(cat "$tmp/local.before")" ] || fail "the local folder changed"
    echo "the server killed mid-refresh: closed with the settings saved, nothing changed or left"
    exit 0
fi

# 3. The share stalls while it holds a request of the scan (at 300 ms a request, one is always
# out): the system keeps that thread, and with it the process, until the share answers again;
# the window must go at the close request all the same, with the settings saved.
resume
kill "$daemon"
wait "$daemon" 2>/dev/null || true
umount -l "$share" 2>/dev/null || true
for i in 1 2 3 4 5 6; do mkdir -p "$tmp/served/d$i" && touch "$tmp/served/d$i/260101_$i.txt"; done
"$slowfs" "$tmp/served" "$share" --delay-us 300000 </dev/null >/dev/null 2>&1 &
daemon=$!
wait_until mounted || fail "slowfs did not mount again"
rm -rf "$home"
store "$share"
start_installed "$KELBRIN_BINARY" "$home"
stall
close_saving_the_share window_gone
resume
status=0
wait "$kelbrin_pid" || status=$?
kelbrin_pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status once the share answered"
echo "stalled with a request out: the window went at the close, the process once the share answered"
