#!/usr/bin/env bash
# A real SMB share for the tests and benchmarks: Samba's smbd serving one folder on the loopback
# only, on a free port, with its configuration, state, locks, cache, private data and log in a
# folder of the test's; mounted through smbnetfs (FUSE over libsmbclient), whose configuration
# lies under a HOME of its own. The system's Samba configuration and service are neither read
# nor changed. A test under Wine cannot wait for a Linux program it starts, so every command ends
# by writing its answer to REPLY, whose appearance the caller waits for.
#   smb_share.sh REPLY start STATE SOURCE [wine]
#       answers "ok PATH" (the share's folder on the mount) or, with wine, "ok LETTER" (a free
#       drive letter of $WINEPREFIX mapped to that folder); "skip WHY" when smbd, smbnetfs or
#       FUSE cannot be had; "error WHY" when they failed
#   smb_share.sh REPLY stop|cont STATE   the server stopped (SIGSTOP) or let go on, as a stall
#   smb_share.sh REPLY kill STATE        the server killed, as a file server that goes away
#   smb_share.sh REPLY kill-client STATE the FUSE client killed: the mount answers ENOTCONN
#   smb_share.sh REPLY exit-client STATE the FUSE client unmounted and ended cleanly, leaving
#                                        its empty mount point
#   smb_share.sh REPLY put STATE NAME FILE  FILE written to NAME on the share by smbclient
#   smb_share.sh REPLY requests STATE    "ok N": the SMB2 requests that the server has served
#                                        (its counts reach its statistics within seconds)
#   smb_share.sh REPLY end STATE         the drive letter, the mount and both daemons gone
# The server runs as root and maps every client to the guest, which it makes root for the share:
# files on the share belong to the user who runs the tests, as on a share of one's own.
set -uo pipefail
command=$2 state=$3

# shellcheck source=side_reply.sh
source "$(dirname "$0")/side_reply.sh" "$1"
shift 3

listening() {  # listening PORT: whether a server takes connections on the loopback's PORT
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

write_server_conf() {  # write_server_conf SOURCE PORT
    local s
    s=$(server_folder)
    mkdir -p "$s"/{lock,state,cache,private,pid,ncalrpc,log}
    cat >"$s/smb.conf" <<EOF
[global]
  smb ports = $2
  interfaces = lo
  bind interfaces only = yes
  disable netbios = yes
  server role = standalone server
  server min protocol = SMB2
  map to guest = Bad User
  lock directory = $s/lock
  state directory = $s/state
  cache directory = $s/cache
  private dir = $s/private
  pid directory = $s/pid
  ncalrpc dir = $s/ncalrpc
  log file = $s/log/smbd.log
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  # Counts of the requests served, for the benchmarks (smbstatus --profile).
  smbd profiling level = count
[share]
  path = $1
  read only = no
  guest ok = yes
  guest only = yes
  force user = $(id -un)
  create mask = 0644
  directory mask = 0755
EOF
}

# The server's own folders: short, under /tmp, as its sockets there may not have paths longer
# than 107 bytes (a test's temporary folder under Wine's prefix is longer).
server_folder() {
    [ -f "$state/server" ] || mktemp -d /tmp/kelbrin-smbd.XXXXXX >"$state/server" ||
        answer "error cannot make the server's folder"
    cat "$state/server"
}

start_server() {  # start_server SOURCE: smbd on a free port, its port in $state/port
    # Tests that start servers at once take turns at picking a port: two that picked the same
    # one would both see it answer, one of them through the other's server.
    exec 8>"${TMPDIR:-/tmp}/kelbrin-smbd-ports.lock"
    flock 8
    for _ in 1 2 3 4 5; do
        local port=$((20000 + RANDOM % 30000))
        listening "$port" && continue
        write_server_conf "$1" "$port"
        # A session and process group of its own: stop and kill reach the server and the
        # process it forks for each connection, and the test's end does not take it along.
        setsid /usr/sbin/smbd --foreground --no-process-group -s "$(server_folder)/smb.conf" \
            </dev/null >>"$(server_folder)/log/out" 2>&1 8>&- &
        local pid=$!
        for _ in $(seq 1000); do
            if listening "$port" && kill -0 "$pid" 2>/dev/null; then
                echo "$pid" >"$state/server.pid"
                echo "$port" >"$state/port"
                exec 8>&-
                return 0
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.01
        done
        kill -KILL "$pid" 2>/dev/null
        gone "$pid"
    done
    answer "error smbd did not start: $(tail -q -n 5 "$(server_folder)"/log/* 2>/dev/null)"
}

start_client() {  # start_client: smbnetfs on a fresh mount point, its path in $state/mount
    local home=$state/client mnt
    mkdir -p "$home/.smb"
    # The port is given in each path (HOST:PORT); libsmbclient reads this, not the system's.
    # Its state too stays out of the system's Samba folders.
    local c
    c=$(server_folder)/client
    mkdir -p "$c"/{lock,state,cache,private,ncalrpc}
    cat >"$home/.smb/smb.conf" <<EOF
[global]
  client min protocol = SMB2
  disable netbios = yes
  lock directory = $c/lock
  state directory = $c/state
  cache directory = $c/cache
  private dir = $c/private
  ncalrpc dir = $c/ncalrpc
EOF
    # smbnetfs refuses an authentication line in a file that others can read.
    printf 'auth "guest" ""\n' >"$home/.smb/smbnetfs.conf"
    chmod 600 "$home/.smb/smbnetfs.conf"
    mnt=$(mktemp -d "${TMPDIR:-/tmp}/kelbrin-smb.XXXXXX") || answer "error cannot make a mount point"
    echo "$mnt" >"$state/mount"
    # A server that stops answering holds the client for two minutes (smbnetfs' own bound is
    # 20 s), as a share over a VPN that stalls for minutes: past the bounds of kelbrin-tasks.
    HOME=$home setsid /usr/bin/smbnetfs "$mnt" -f -o smb_query_browsers=false,use_libsecret=false,smb_timeout=120000 \
        </dev/null >>"$state/client.log" 2>&1 &
    local pid=$!
    echo "$pid" >"$state/client.pid"
    local port share
    port=$(cat "$state/port")
    share=$mnt/127.0.0.1:$port/share
    for _ in $(seq 1000); do
        mountpoint -q "$mnt" && [ -d "$share" ] && { echo "$share" >"$state/share"; return 0; }
        kill -0 "$pid" 2>/dev/null ||
            answer "skip smbnetfs could not mount (no right to mount a FUSE file system here?): $(tail -3 "$state/client.log")"
        sleep 0.01
    done
    answer "error the share did not show on the mount within 10 s: $(tail -3 "$state/client.log")"
}

# The part of each daemon's command line that no other test's holds.
own_text() {  # own_text client|server
    if [ "$1" = server ]; then echo "$(server_folder)/smb.conf"; else cat "$state/mount"; fi
}

# signal_group SIGNAL client|server: the daemon's process group (the server's forks are in it),
# while a process of the daemon's own runs in it
signal_group() {
    local file=$state/$2.pid
    [ -f "$file" ] && pgrep -g "$(cat "$file")" -f -- "$(own_text "$2")" >/dev/null &&
        kill "-$1" -- "-$(cat "$file")" 2>/dev/null
}

case $command in
start)
    source=$1
    for program in /usr/sbin/smbd /usr/bin/smbnetfs /usr/bin/smbclient; do
        [ -x "$program" ] || answer "skip no $program (install samba, smbnetfs and smbclient)"
    done
    [ -r /dev/fuse ] && [ -w /dev/fuse ] ||
        answer "skip FUSE is not available here (/dev/fuse cannot be opened)"
    start_server "$source"
    start_client
    if [ "${2:-}" = wine ]; then
        for letter in {m..y}; do
            if ln -sT "$(cat "$state/share")" "$WINEPREFIX/dosdevices/$letter:" 2>/dev/null; then
                echo "$letter" >"$state/letter"
                answer "ok $letter"
            fi
        done
        answer "error no free drive letter in $WINEPREFIX"
    fi
    answer "ok $(cat "$state/share")"
    ;;
stop) signal_group STOP server && answer ok ;;
cont) signal_group CONT server && answer ok ;;
kill)
    signal_group KILL server && gone "$(cat "$state/server.pid")"
    answer ok
    ;;
kill-client)
    signal_group KILL client && gone "$(cat "$state/client.pid")"
    answer ok
    ;;
exit-client)
    fusermount -u "$(cat "$state/mount")" 2>/dev/null
    signal_group TERM client && gone "$(cat "$state/client.pid")"
    answer ok
    ;;
put)
    /usr/bin/smbclient -s "$state/client/.smb/smb.conf" -p "$(cat "$state/port")" -N \
        //127.0.0.1/share -c "put \"$2\" \"$1\"" >>"$state/smbclient.log" 2>&1 && answer ok
    answer "error smbclient could not write $1: $(tail -3 "$state/smbclient.log")"
    ;;
requests)
    count=$(/usr/bin/smbstatus -s "$(server_folder)/smb.conf" --profile 2>/dev/null |
        awk '/^smb2_[a-z_]*_count:/ { sum += $2 } END { print sum + 0 }')
    answer "ok $count"
    ;;
end)
    [ -f "$state/letter" ] && rm -f "$WINEPREFIX/dosdevices/$(cat "$state/letter"):"
    # Let a stopped server go on, so that the client's requests end and nothing waits on it.
    signal_group CONT server
    if [ -f "$state/mount" ]; then
        mnt=$(cat "$state/mount")
        fusermount -u -z "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null
    fi
    for daemon in client server; do
        [ -f "$state/$daemon.pid" ] || continue
        signal_group TERM "$daemon" && gone "$(cat "$state/$daemon.pid")"
        signal_group KILL "$daemon"
    done
    [ -n "${mnt:-}" ] && rmdir "$mnt" 2>/dev/null
    [ -f "$state/server" ] && rm -rf "$(cat "$state/server")"
    answer ok
    ;;
*) answer "error unknown command $command" ;;
esac
answer "error $command: no such process"
