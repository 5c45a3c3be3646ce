#!/usr/bin/env bash
# Remakes tests/data/cp932/windows-cp932.tar.xz, Windows' own code page 932 table that the unit
# tests compare the converter with: tests/tools/cp932_reference.cpp, built with mingw-w64 and run
# under Wine in a fresh Wine prefix. `make cp932-table` installs what it needs
# (scripts/deps.sh cp932) and runs it; `make test` does not.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source=$here/..
out=$source/tests/data/cp932/windows-cp932.tar.xz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

x86_64-w64-mingw32-g++ -std=c++20 -O2 -Wall -Wextra -Werror -static \
    -o "$work/cp932_reference.exe" "$source/tests/tools/cp932_reference.cpp"
export WINEPREFIX=$work/wine WINEDEBUG=-all
run=(wine "$work/cp932_reference.exe")
[ -n "${DISPLAY:-}" ] || ! command -v xvfb-run >/dev/null || run=(xvfb-run -a "${run[@]}")
"${run[@]}" >"$work/windows-cp932.txt" 2>"$work/wine.log" || { cat "$work/wine.log" >&2; exit 1; }
lines=$(wc -l <"$work/windows-cp932.txt")
# Every BMP code unit, every byte, every pair of bytes.
[ "$lines" -eq $((65536 + 256 + 65536)) ] || { echo "table has $lines lines" >&2; exit 1; }
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -C "$work" \
    -cJf "$out" windows-cp932.txt
echo "wrote $out ($lines lines)"
