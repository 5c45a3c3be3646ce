#!/usr/bin/env bash
# shellcheck disable=SC2154 # start_window sets NAME_pid by eval; the trap's quoted loop sets p
# Two windows of the same user, each a real Kelbrin process, driven through Tk's send: a folder
# that one window registers and one that the other removes both stay so, whichever window
# closes first; a close writes its own current folder, destination and label, never slots it
# did not change.
set -euo pipefail
: "${KELBRIN_CLOSE_REQUEST:?the X client that sends the close request}"
source "$KELBRIN_SOURCE_DIR/tests/support/installed.sh"

tmp=$(mktemp -d)
started=()
trap 'for p in "${started[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$tmp"' EXIT
home="$tmp/home"
value="$home/config/Ostvale/Kelbrin/value"

# Runs a Tcl script in the window of the process PID and prints its result.
cat >"$tmp/send.tcl" <<'TCL'
package require Tk
wm withdraw .
lassign $argv pid script
foreach app [winfo interps] {
    if {![catch {send $app pid} p] && $p == $pid} {
        puts [send $app $script]
        exit 0
    }
}
puts stderr "no Tk application of process $pid among [winfo interps]"
exit 1
TCL
in_window() { tclsh8.6 "$tmp/send.tcl" "$1" "$2"; }

# The stored value with these slots, the first as current folder and the second as destination.
store_slots() {
    local fields=("$@")
    while [ "${#fields[@]}" -lt 32 ]; do fields+=(""); done
    fields+=("$1" "$2" "")
    mkdir -p "$(dirname "$value")"
    (IFS=,; printf '%s' "${fields[*]}") >"$value"
}
field() { tr -d '\r' <"$value" | cut -d, -f"$1"; }
slots() { tr -d '\r' <"$value" | cut -d, -f1-32 | tr , '\n' | grep -v '^$' || true; }

# Starts a window as the user of $home; sets NAME_pid and NAME_window. The window is asked for
# its own X window: a search by process may find the other window of the same program.
start_window() {
    start_installed "$KELBRIN_BINARY" "$home"
    started+=("$kelbrin_pid")
    answers() { in_window "$kelbrin_pid" "wm frame ." >/dev/null 2>&1; }
    wait_until answers || fail "the window of process $kelbrin_pid does not answer send"
    eval "$1_pid=$kelbrin_pid $1_window=$(in_window "$kelbrin_pid" "wm frame .")"
}

close_window() {
    local pid=$1 window=$2
    "$KELBRIN_CLOSE_REQUEST" "$window" || fail "the close request could not be sent"
    ended() { ! kill -0 "$pid" 2>/dev/null; }
    wait_until ended || fail "the window stayed open after the close request"
    wait "$pid" || fail "the program ended with status $?"
}

for order in "second first" "first second"; do
    rm -rf "$home"
    mkdir -p "$tmp/f1" "$tmp/f2" "$tmp/x"
    store_slots "$tmp/f1" "$tmp/f2"
    start_window first
    start_window second
    in_window "$first_pid" ".f.set.entry delete 0 end; .f.set.entry insert 0 label-of-first" >/dev/null
    in_window "$second_pid" ".f.set.entry delete 0 end; .f.set.entry insert 0 label-of-second" >/dev/null
    # The second registers x through Browse (its dialog answered) and 追加; then the first, which
    # loaded the folders before that, removes f2, the destination it shows, with 削除.
    in_window "$second_pid" "proc ::tk_chooseDirectory args {return $tmp/x}
        .f.set.browse invoke; .f.set.add invoke" >/dev/null
    in_window "$first_pid" ".f.set.del invoke" >/dev/null
    # The first window shows the folder the second registered.
    in_window "$first_pid" ".f.dir.dpf cget -values" | grep -q "$tmp/x" ||
        fail "the first window does not show x after its 削除"

    read -r one two <<<"$order"
    eval "close_window \$${one}_pid \$${one}_window"
    eval "close_window \$${two}_pid \$${two}_window"
    expected=$(printf '%s\n' "$tmp/f1" "$tmp/x")
    [ "$(slots)" = "$expected" ] ||
        fail "closing $order: slots stored are '$(slots)', expected '$expected'"
    [ "$(field 35)" = "label-of-$two" ] ||
        fail "closing $order: the label stored is '$(field 35)', not the last window's"
    echo "closing $order: both changes of the folders stay; the last window's label is stored"
done
