#!/usr/bin/env bash
# The Windows build's refresh on a share, under Wine: the share benchmark's tree (20,000 files in
# 1,110 folders) behind the tests' FUSE file system, which waits 1 ms per request, mapped to a
# drive letter of a fresh Japanese prefix as a Windows user maps a share. Side by side in one
# hyperfine run: the window's scan (scan_bench.exe) and a bare sequential FindFirstFileExW walk
# (findfirst_walk.exe) of that drive, medians; then the requests of one of each, as the file
# system counted them. Names carry no due date, so under "失" the scan walks everything and lists
# nothing.
# The limit is the bare walk itself: Wine's ntdll holds one lock of the process over each
# directory listing, with the lstat and extended-attribute requests it makes for every entry, so
# the listings of one process never overlap under Wine, however many threads ask (two processes
# do overlap). What the threads can overlap there is the rest: opening each folder.
#   windows_share.sh WIN_BUILD_DIR [RUNS]  (configured with -DKELBRIN_BENCH=ON)
set -euo pipefail
build=$(cd "${1:?the Windows build folder}" && pwd) runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
scan=$build/bench/scan_bench.exe walk=$build/bench/findfirst_walk.exe slowfs=$build/host/slowfs
for program in "$scan" "$walk" "$slowfs"; do
    [ -x "$program" ] || { echo "no $program: build with -DKELBRIN_BENCH=ON" >&2; exit 1; }
done
[ -w /dev/fuse ] || { echo "skipped: no /dev/fuse here" >&2; exit 0; }
source "$here/tree.sh"
source "$here/compare.sh"
source "$root/scripts/win/wine_prefix.sh"

work=$(mktemp -d)
share=$work/share
cleanup() {
    wineserver_stop
    fusermount3 -u "$share" 2>/dev/null || umount -l "$share" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
make_share_tree "$work/tree"
make_wine_prefix "$work/wine"
mkdir -p "$share"
"$slowfs" "$work/tree" "$share" --count "$work/count" --delay-us 1000 &
for _ in $(seq 500); do mountpoint -q "$share" && break; sleep 0.02; done
mountpoint -q "$share" || { echo "slowfs did not mount" >&2; exit 1; }
ln -sT "$share" "$WINEPREFIX/dosdevices/s:"
# One wineserver for every run, as for a window that keeps running (once the prefix's own is gone).
wineserver -w
wineserver -p

requests() {  # requests COMMAND...: the share's requests while the command runs
    local before
    sleep 0.1
    before=$(cut -d" " -f1 "$work/count")
    "$@" >/dev/null
    sleep 0.1
    echo $(($(cut -d" " -f1 "$work/count") - before))
}
found=$(wine "$scan" 'S:\' 失 | tr -d '\r')
[ "$found" = 0 ] || { echo "the scan found $found files; it must find none" >&2; exit 1; }
echo "requests of one refresh: $(requests wine "$scan" 'S:\' 失)," \
    "of one bare FindFirstFileExW walk: $(requests wine "$walk" 'S:\')"

# Through the shell, which takes the drive's root as one word in its quotes.
hyperfine --warmup 0 --runs "$runs" --export-json "$work/share.json" \
    -n "refresh (scan_bench.exe)" "wine '$scan' 'S:\\' 失" \
    -n "bare FindFirstFileExW walk (findfirst_walk.exe)" "wine '$walk' 'S:\\'"
compare "$work/share.json" 1.0
