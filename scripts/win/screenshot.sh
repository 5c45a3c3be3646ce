#!/usr/bin/env bash
# Saves a screenshot of the Windows build's window, run under Wine from the dist folder (run it
# under xvfb-run), at the display resolution given in DPI (96 when none: 100 %; 120 is 125 %,
# 144 is 150 %).
#   screenshot.sh DIST_DIR PNG [DPI]
set -euo pipefail
dist=$(cd "$1" && pwd) shot=$2 dpi=${3:-96}
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(kelbrin VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
source "$root/scripts/win/wine_prefix.sh"
# Windows' display scaling setting, which Wine reads at a program's start.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wineserver -w
shows_window "$dist/kelbrin-$version-win64/bin/kelbrin.exe" "$shot"
echo "The Windows build's window at $dpi DPI is in $shot"
