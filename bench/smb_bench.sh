#!/usr/bin/env bash
# The scan on a real SMB share: the share benchmark's tree (20,000 files in 1,110 folders) served
# by an smbd of this script's own on the loopback and mounted through smbnetfs, by the tests' rig
# (tests/support/smb_share.sh: its configuration, state and log in a temporary folder, nothing of
# the system's Samba read or changed). Side by side in one hyperfine run: the window's scan,
# kelbrin-tasks list --all, find -type f and fd with 16 threads (fdfind -u -j16 -t f).
# Usage: bench/smb_bench.sh BUILD_DIR (built with -DKELBRIN_BENCH=ON)
set -euo pipefail
build=${1:?the build folder}
scan_bench=$build/bench/scan_bench
tasks=$build/kelbrin-tasks
rig=$(dirname "$(realpath "$0")")/../tests/support/smb_share.sh
for program in "$scan_bench" "$tasks"; do
    [ -x "$program" ] || { echo "no $program: build with -DKELBRIN_BENCH=ON" >&2; exit 1; }
done
for program in fdfind hyperfine jq; do
    command -v $program >/dev/null || { echo "no $program: make deps-bench" >&2; exit 1; }
done
work=$(mktemp -d)
mkdir "$work/state"
cleanup() {
    bash "$rig" "$work/ended" end "$work/state"
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/tree.sh"
source "$(dirname "$0")/compare.sh"
tree=$work/tree
make_share_tree "$tree"
bash "$rig" "$work/started" start "$work/state" "$tree"
reply=$(cat "$work/started")
case $reply in
"ok "*) share=${reply#ok } ;;
"skip "*) echo "skipped: ${reply#skip }" >&2; exit 0 ;;
*) echo "the SMB share did not start: $reply" >&2; exit 1 ;;
esac

echo "tree: $(find "$tree" -type f | wc -l) files in $(find "$tree" -mindepth 1 -type d | wc -l) folders, smbd on the loopback through smbnetfs"
found=$("$scan_bench" "$share" 失)
[ "$found" = 0 ] || { echo "the scan found $found files; it must find none" >&2; exit 1; }
listed=$("$tasks" list --all --folder "$share" | wc -l)
[ "$listed" = 20000 ] || { echo "kelbrin-tasks listed $listed files of 20000" >&2; exit 1; }

# The SMB2 requests of one run, from the server's own counts (settled after 3 s).
requests() {
    sleep 3
    bash "$rig" "$work/counted" requests "$work/state"
    cut -d' ' -f2 "$work/counted"
}
requests_of() {
    local before
    before=$(requests)
    "$@" >/dev/null
    echo $(($(requests) - before))
}
echo "SMB2 requests of one run: scan $(requests_of "$scan_bench" "$share" 失)," \
    "kelbrin-tasks $(requests_of "$tasks" list --all --folder "$share")," \
    "find $(requests_of find "$share" -type f), fd -j16 $(requests_of fdfind -u -j16 -t f . "$share")"

against_find_and_fd "$scan_bench" "$tasks" "$share" SMB "$work/smb.json"
# smbnetfs serves one share's requests one at a time (one child process per server), so requests
# in flight gain nothing here (fd -j16 measured 1.12x find): the scan and kelbrin-tasks are held
# to the faster of find and fd, within 10 %.
status=0
for i in 0 1; do
    jq -e "[.results[2].median, .results[3].median] | min * 1.1 >= \$r" --argjson r "$(jq ".results[$i].median" "$work/smb.json")" "$work/smb.json" >/dev/null ||
        { echo "$(jq -r ".results[$i].command" "$work/smb.json") is slower than find and fd -j16" >&2; status=1; }
done
exit $status
