#!/usr/bin/env bash
# The scan on a real network share: the share benchmark's tree (20,000 files in 1,110 folders)
# mounted by sshfs from this machine's own sshd through the tests' relay, which holds every chunk
# 0.5 ms each way, as a LAN does. Side by side in one hyperfine run: the window's scan,
# kelbrin-tasks list --all, find -type f and fd with 16 threads (fdfind -u -j16 -t f). sshd runs
# on a free port with its own host key, configuration and authorized key in a temporary folder;
# everything started here ends with the script. sshfs keeps no cache of its own (dir_cache=no),
# so every run asks the share again.
# Usage: bench/sshfs_bench.sh BUILD_DIR (built with -DKELBRIN_BENCH=ON)
set -euo pipefail
build=${1:?the build folder}
scan_bench=$build/bench/scan_bench
relay=$build/bench/delay_relay
[ -x "$relay" ] || relay=$build/tests/delay_relay
tasks=$build/kelbrin-tasks
for program in "$scan_bench" "$relay" "$tasks"; do
    [ -x "$program" ] || { echo "no $program: build with -DKELBRIN_BENCH=ON" >&2; exit 1; }
done
for program in fdfind hyperfine jq; do
    command -v $program >/dev/null || { echo "no $program: make deps-bench" >&2; exit 1; }
done
[ -w /dev/fuse ] || { echo "skipped: no /dev/fuse here" >&2; exit 0; }
for program in /usr/sbin/sshd /usr/bin/sshfs; do
    [ -x $program ] || { echo "skipped: no $program (make deps-bench)" >&2; exit 0; }
done
work=$(mktemp -d)
sshfs_pid='' relay_pid='' sshd_pid=''
cleanup() {
    if mountpoint -q "$work/mnt"; then umount -l "$work/mnt"; fi
    # sshfs first, then the link, then the server: each connection ends before its server.
    for pid in $sshfs_pid $relay_pid $sshd_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/tree.sh"
source "$(dirname "$0")/compare.sh"
tree=$work/tree
make_share_tree "$tree"

# The server: sshd as root wants its privilege separation folder, which its own service makes.
# shellcheck disable=SC2174 # /run is there: the mode is meant for sshd alone
mkdir -p -m 0755 /run/sshd
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
start_sshd() {
    local port=$1
    cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile none
UsePAM no
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
Subsystem sftp internal-sftp
EOF
    : >"$work/sshd.log"
    /usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
    sshd_pid=$!
    for _ in $(seq 500); do
        grep -q "Server listening" "$work/sshd.log" && return 0
        kill -0 $sshd_pid 2>/dev/null || return 1
        sleep 0.02
    done
    return 1
}
# A port at random: where another holds it, sshd ends and the next one is tried.
for _ in 1 2 3 4 5; do
    sshd_port=$((20000 + RANDOM % 20000))
    start_sshd "$sshd_port" && break
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
    sshd_pid=
done
[ -n "$sshd_pid" ] || { cat "$work/sshd.log" >&2; echo "sshd did not start" >&2; exit 1; }

"$relay" "$sshd_port" "$work/relay_port" --delay-us 500 &
relay_pid=$!
for _ in $(seq 500); do [ -e "$work/relay_port" ] && break; sleep 0.02; done
mkdir "$work/mnt"
sshfs -f -F /dev/null -p "$(cat "$work/relay_port")" \
    -o "IdentityFile=$work/user_key,IdentitiesOnly=yes,BatchMode=yes,LogLevel=ERROR" \
    -o "UserKnownHostsFile=$work/known_hosts,StrictHostKeyChecking=accept-new,dir_cache=no" \
    "$(id -un)@127.0.0.1:$tree" "$work/mnt" 2>"$work/sshfs.log" &
sshfs_pid=$!
for _ in $(seq 500); do mountpoint -q "$work/mnt" && break; sleep 0.02; done
mountpoint -q "$work/mnt" || { cat "$work/sshfs.log" >&2; echo "sshfs did not mount" >&2; exit 1; }
share=$work/mnt

echo "tree: $(find "$tree" -type f | wc -l) files in $(find "$tree" -mindepth 1 -type d | wc -l) folders, sshfs over 0.5 ms each way"
found=$("$scan_bench" "$share" 失)
[ "$found" = 0 ] || { echo "the scan found $found files; it must find none" >&2; exit 1; }
listed=$("$tasks" list --all --folder "$share" | wc -l)
[ "$listed" = 20000 ] || { echo "kelbrin-tasks listed $listed files of 20000" >&2; exit 1; }

against_find_and_fd "$scan_bench" "$tasks" "$share" sshfs "$work/sshfs.json"
# sshfs carries every request over one connection to one sftp server, which bounds what requests
# in flight gain, so find gives no ratio to hold the scan to here; fd, which keeps 16 requests in
# flight, does: the scan and kelbrin-tasks must not be slower.
status=0
for i in 0 1; do
    jq -e ".results[$i].median <= .results[3].median" "$work/sshfs.json" >/dev/null ||
        { echo "$(jq -r ".results[$i].command" "$work/sshfs.json") is slower than fd -j16" >&2; status=1; }
done
exit $status
