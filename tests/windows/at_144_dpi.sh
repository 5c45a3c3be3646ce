#!/usr/bin/env bash
# Runs window tests of the Windows build at 150 % (144 DPI), which Wine reads when a program
# starts, in a prefix of their own: the shared prefix stays at 96 DPI for the other tests.
#   at_144_dpi.sh WINDOWS_GUI_TESTS_EXE GTEST_FILTER
set -euo pipefail
source "$(dirname "$0")/../../scripts/win/wine_prefix.sh"
temporary_wine_prefix
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -w
wine "$1" --gtest_filter="$2"
