#!/usr/bin/env bash
# The Linux side of the Windows tests' share (support/slowfs_mount_win.cpp). A test under Wine
# starts it as a Linux program, which Wine can do but cannot wait for: so every command ends by
# writing its answer to REPLY, whose appearance the test waits for.
#   share_side.sh REPLY mount SLOWFS SOURCE STATE [SLOWFS OPTIONS...]
#       slowfs mounted on a fresh folder and mapped to the first free drive letter of the prefix
#       (an atomic symbolic link in its dosdevices): answers "ok LETTER" or "error WHY"
#   share_side.sh REPLY kill STATE        the file system's process killed, as a share that dies
#   share_side.sh REPLY stop STATE        the file system's process stopped, as a share that stalls
#   share_side.sh REPLY cont STATE        and resumed
#   share_side.sh REPLY unmount STATE     the drive letter, the mount and its process gone
#   share_side.sh REPLY link TARGET LINK  a symbolic link, as Wine shows a Linux one
#   share_side.sh REPLY unlink LINK...    the links gone, which Wine cannot remove
# STATE is a folder of the test's, where the mount keeps its process, mount point, drive letter
# and slowfs's request count.
set -uo pipefail
command=$2

# shellcheck source=side_reply.sh
source "$(dirname "$0")/side_reply.sh" "$1"
shift 2

signal_daemon() {  # signal_daemon SIGNAL STATE: the state's slowfs signalled, while it runs
    local pid
    pid=$(cat "$2/pid") && still_running "$pid" "$(cat "$2/mount")" && kill "-$1" "$pid" 2>/dev/null
}

case $command in
mount)
    slowfs=$1 source=$2 state=$3
    shift 3
    [ -r /dev/fuse ] && [ -w /dev/fuse ] ||
        answer "error FUSE is not available here (/dev/fuse cannot be opened)"
    mnt=$(mktemp -d "${TMPDIR:-/tmp}/kelbrin-share.XXXXXX") || answer "error cannot make a mount point"
    echo "$mnt" >"$state/mount"
    # A session of its own, its output nowhere: the test's process may end before it.
    setsid "$slowfs" "$source" "$mnt" --count "$state/requests" "$@" \
        -o allow_other,default_permissions </dev/null >/dev/null 2>&1 &
    pid=$!
    echo "$pid" >"$state/pid"
    for _ in $(seq 1000); do
        mountpoint -q "$mnt" && break
        kill -0 "$pid" 2>/dev/null ||
            answer "error slowfs could not mount (no right to mount a FUSE file system here?)"
        sleep 0.01
    done
    mountpoint -q "$mnt" || answer "error slowfs did not mount within 10 s"
    for letter in {m..y}; do
        if ln -sT "$mnt" "$WINEPREFIX/dosdevices/$letter:" 2>/dev/null; then
            echo "$letter" >"$state/letter"
            answer "ok $letter"
        fi
    done
    answer "error no free drive letter in $WINEPREFIX"
    ;;
kill)
    signal_daemon KILL "$1" && gone "$(cat "$1/pid")"
    answer ok
    ;;
stop)
    signal_daemon STOP "$1" && answer ok
    answer "error cannot stop the share's process"
    ;;
cont)
    signal_daemon CONT "$1" && answer ok
    answer "error cannot resume the share's process"
    ;;
unmount)
    state=$1
    [ -f "$state/letter" ] && rm -f "$WINEPREFIX/dosdevices/$(cat "$state/letter"):"
    if [ -f "$state/mount" ]; then
        mnt=$(cat "$state/mount")
        fusermount3 -u -z "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null
    fi
    if [ -f "$state/pid" ]; then
        signal_daemon CONT "$state"  # a stalled one ends too
        signal_daemon TERM "$state" && gone "$(cat "$state/pid")"
    fi
    [ -n "${mnt:-}" ] && rmdir "$mnt" 2>/dev/null
    answer ok
    ;;
link)
    ln -s "$1" "$2" && answer ok
    answer "error cannot link $2 to $1"
    ;;
unlink)
    rm -f "$@"
    answer ok
    ;;
*)
    answer "error unknown command $command"
    ;;
esac
