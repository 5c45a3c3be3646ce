#!/usr/bin/env bash
# The shares' Linux sides signal only the daemons they started. A daemon killed or ended earlier
# may have left its process id to another program by the time the test lets its share go (ids
# come round within minutes on a busy machine): that program, here a stand-in in a session of
# its own as a daemon would be, lives on through every command that signals the daemon.
set -euo pipefail
source "$KELBRIN_SOURCE_DIR/tests/support/installed.sh"
support=$KELBRIN_SOURCE_DIR/tests/support
tmp=$(mktemp -d)
others=()
cleanup() {
    for pid in "${others[@]}"; do kill -KILL -- "-$pid" 2>/dev/null; done
    rm -rf "$tmp"
}
trap cleanup EXIT

# Starts a stand-in that holds the given process id file's place; prints nothing.
another_program() {
    setsid sleep 300 </dev/null >/dev/null 2>&1 &
    others+=("$!")
    disown "$!"
    echo "$!" >"$1"
}
# Neither ended nor stopped.
alive() { [[ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" == [RS] ]]; }

# The latency share's side (Windows tests): its daemon gone, its id another program's.
state=$tmp/slowfs
mkdir -p "$state" "$tmp/slowfs-mount"
echo "$tmp/slowfs-mount" >"$state/mount"
for command in stop cont kill unmount; do
    another_program "$state/pid"
    bash "$support/share_side.sh" "$tmp/reply" "$command" "$state" >/dev/null 2>&1 || true
    alive "$(cat "$state/pid")" || fail "share_side.sh $command signalled another program"
done

# The SMB share's side: both daemons gone, their ids other programs'.
state=$tmp/smb
mkdir -p "$state" "$tmp/smb-mount" "$tmp/server"
echo "$tmp/smb-mount" >"$state/mount"
echo "$tmp/server" >"$state/server"
for command in stop cont kill kill-client exit-client end; do
    another_program "$state/server.pid"
    another_program "$state/client.pid"
    mkdir -p "$tmp/server"
    bash "$support/smb_share.sh" "$tmp/reply" "$command" "$state" >/dev/null 2>&1 || true
    for daemon in server client; do
        alive "$(cat "$state/$daemon.pid")" ||
            fail "smb_share.sh $command signalled the program that has the $daemon's old id"
    done
done
echo "neither side signalled a program it did not start"
