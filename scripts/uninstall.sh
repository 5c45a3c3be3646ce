#!/usr/bin/env bash
# uninstall.sh BUILD PREFIX: removes what `cmake --install BUILD --prefix PREFIX` puts there.
# The files are those of an install of the same build, in the same environment (the login
# reminder's places follow HOME and the XDG folders), into a scratch folder, so that no record
# of an earlier install is needed. The folders that install lays out below the prefix go too
# where they are left empty, apart from the prefix's own top folders (bin, share, ...), which
# other programs share; outside the prefix only files are removed.
set -euo pipefail
build=$1
prefix=$(realpath -m -- "$2")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
while IFS= read -r -d '' file; do
    rm -fv -- "/${file#./}"
done < <(cd "$stage" && find . ! -type d -print0)
while IFS= read -r -d '' folder; do
    rmdir -- "$prefix/${folder#./}" 2>/dev/null || true
done < <(cd "$stage$prefix" && find . -mindepth 2 -depth -type d -print0)
