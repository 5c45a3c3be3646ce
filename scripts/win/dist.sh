#!/usr/bin/env bash
# Lays out the Windows build as dist/kelbrin-<version>-win64/ with its install rules
# (cmake/windows_package.cmake: bin/ and lib/), the programs stripped, zips it, and makes the
# per-user installer (scripts/win/make_installer.sh).
#   dist.sh BUILD_DIR OUT_DIR VERSION
set -euo pipefail
build=$1 out=$2 version=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
name=kelbrin-$version-win64
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$out/$name
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" --strip >/dev/null
rm -f "$out/$name.zip"
(cd "$out" && zip -qr "$name.zip" "$name")
bash "$root/scripts/win/make_installer.sh" "$stage" "$version" "$out/kelbrin-$version-setup.exe"
echo "$out/$name.zip"
echo "$out/kelbrin-$version-setup.exe"
