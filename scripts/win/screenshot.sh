#!/usr/bin/env bash
# Saves a screenshot of the Windows build's window, run under Wine from the laid-out package (run
# it under xvfb-run), at the display resolution given in DPI (96 when none: 100 %; 120 is 125 %,
# 144 is 150 %).
#   screenshot.sh EXE PNG [DPI]
set -euo pipefail
exe=$(realpath "$1") shot=$2 dpi=${3:-96}
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/win/wine_prefix.sh"
temporary_wine_prefix
# Windows' display scaling setting, which Wine reads at a program's start.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wineserver -w
shows_window "$exe" "$shot"
echo "The Windows build's window at $dpi DPI is in $shot"
