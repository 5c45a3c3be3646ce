#!/usr/bin/env bash
# Lays out the Windows build as dist/kelbrin-<version>-win64/ (bin/: kelbrin.exe and
# kelbrin-tasks.exe, the Tcl/Tk DLLs, the resources; lib/: Tcl/Tk's script libraries, where tcl86.dll looks for them), zips
# it, and makes the per-user installer (scripts/win/make_installer.sh).
#   dist.sh BUILD_DIR DEPS_DIR OUT_DIR VERSION DLL...   (the DLLs: KELBRIN_WIN_DLLS of the build)
set -euo pipefail
build=$1 deps=$2 out=$3 version=$4
shift 4
root=$(cd "$(dirname "$0")/../.." && pwd)
name=kelbrin-$version-win64
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$out/$name
rm -rf "$stage"
mkdir -p "$stage/bin" "$stage/lib"
cp "$build/kelbrin.exe" "$build/kelbrin-tasks.exe" "$@" "$stage/bin/"
cp -r "$root/resources" "$stage/bin/resources"
rm -f "$stage/bin/resources/make_icon.sh"
# The guide of Windows, naming its places (the source's guide holds both systems' parts).
cp "$build/guide/index.html" "$stage/bin/resources/guide/index.html"
cp -r "$deps/lib/tcl8.6" "$deps/lib/tk8.6" "$deps/lib/tcl8" "$stage/lib/"
# Tcl/Tk's demos, static libraries and configuration scripts are for building, not for running.
rm -rf "$stage/lib/tk8.6/demos"
find "$stage/lib" \( -name '*.a' -o -name '*Config.sh' \) -delete
x86_64-w64-mingw32-strip "$stage/bin/kelbrin.exe" "$stage/bin/kelbrin-tasks.exe"
rm -f "$out/$name.zip"
(cd "$out" && zip -qr "$name.zip" "$name")
bash "$root/scripts/win/make_installer.sh" "$stage" "$version" "$out/kelbrin-$version-setup.exe"
echo "$out/$name.zip"
echo "$out/kelbrin-$version-setup.exe"
