#!/usr/bin/env bash
# The Windows package under Wine, in a fresh prefix of its own (a temporary folder), on a display
# (CTest runs it with the Windows build's tests): the window of kelbrin.exe from the zip, then the
# installer: silent install, the Start-menu shortcut, the installed program's window, and a
# silent uninstall that leaves nothing of it.
#   test.sh DIST_DIR VERSION
set -euo pipefail
dist=$(cd "$1" && pwd) version=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/win/wine_prefix.sh"
temporary_wine_prefix
failures=0
check() {  # check NAME COMMAND...: runs the check and reports it
    if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

echo "== the window"
stage=$dist/kelbrin-$version-win64
check "kelbrin.exe from the zip shows its window" shows_window "$stage/bin/kelbrin.exe"

echo "== the installer"
user_dir=$WINEPREFIX/drive_c/users/$(id -un)
installed=$user_dir/AppData/Local/Programs/Kelbrin
menu_link="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kelbrin.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelbrin'
wine reg add 'HKCU\Software\Ostvale\Kelbrin' /v value /d 'kept' /f >/dev/null 2>&1
check "setup.exe /S installs" wine "$dist/kelbrin-$version-setup.exe" /S
wineserver -w
check "the program is installed" test -f "$installed/bin/kelbrin.exe"
check "the Start-menu shortcut names it" \
    bash -c 'lnkinfo "$1" | grep -q "Local path.*Programs.Kelbrin.bin.kelbrin\.exe"' _ "$menu_link"
check "the uninstaller is registered" wine reg query "$uninstall_key" /v UninstallString
check "the installed kelbrin.exe shows its window" shows_window "$installed/bin/kelbrin.exe"
wine "$installed/uninstall.exe" /S
# The uninstaller copies itself away and runs from there: wait for it to finish.
wineserver -w
check "nothing of the program is left" test ! -e "$installed"
check "the Start-menu shortcut is gone" test ! -e "$menu_link"
check "the uninstaller's key is gone" bash -c '! wine reg query "$1" >/dev/null 2>&1' _ "$uninstall_key"
check "the settings value stays" bash -c \
    'wine reg query "HKCU\\Software\\Ostvale\\Kelbrin" /v value 2>/dev/null | grep -q kept'

echo "$failures failed"
[ "$failures" -eq 0 ]
