#!/usr/bin/env bash
# uninstall.sh BUILD PREFIX: removes what `cmake --install BUILD --prefix PREFIX` puts there.
# The files are those of an install of the same build into a scratch folder, so that no record
# of an earlier install is needed; folders are removed only where Kelbrin's own were left empty.
set -euo pipefail
build=$1
prefix=$(realpath -m -- "$2")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
while IFS= read -r -d '' file; do
    rm -fv -- "$prefix/${file#./}"
done < <(cd "$stage$prefix" && find . ! -type d -print0)
for own in share/kelbrin share/doc/kelbrin; do
    [ ! -d "$prefix/$own" ] || find "$prefix/$own" -depth -type d -empty -delete
done
