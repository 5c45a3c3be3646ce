#!/usr/bin/env bash
# Makes the per-user installer from a laid-out stage (bin/, lib/) with NSIS. The installer
# records the files it writes from the list made here: the files, then the folders deepest first
# (each with "\" at its end), as Windows paths relative to the install folder, in UTF-16LE.
#   make_installer.sh STAGE VERSION OUTFILE
set -euo pipefail
stage=$(cd "$1" && pwd) version=$2 outfile=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
list=$(mktemp "${TMPDIR:-/tmp}/kelbrin-files.XXXXXX")
trap 'rm -f "$list"' EXIT
(cd "$stage"
 { find bin lib -type f | LC_ALL=C sort
   find bin lib -type d | LC_ALL=C sort -r | sed 's|$|/|'
 } | sed 's|/|\\|g; s|$|\r|' | iconv -f UTF-8 -t UTF-16LE) >"$list"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DLIST="$list" -DOUTFILE="$outfile" \
    "$root/packaging/windows/kelbrin.nsi"
