#!/usr/bin/env bash
# The Windows package under Wine, in a fresh prefix of its own (a temporary folder), on a display
# (CTest runs it with the Windows build's tests): the window of kelbrin.exe and kelbrin-tasks.exe
# from the zip, then the installer: an upgrade over an earlier version, the installer's
# languages, the uninstall entry, the Start-menu shortcut, the installed programs, kelbrin-tasks
# on the user's PATH and the reminder at logon, a silent uninstall that leaves nothing of it, and
# one beside the user's own files.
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
tasks_runs() {  # tasks_runs EXE: kelbrin-tasks.exe starts with the DLLs beside it and says its version
    [ "$(wine "$1" --version 2>&1)" = "kelbrin-tasks $version" ]
}
check "kelbrin-tasks.exe from the zip runs" tasks_runs "$stage/bin/kelbrin-tasks.exe"

echo "== the installer"
user_dir=$WINEPREFIX/drive_c/users/$(id -un)
installed=$user_dir/AppData/Local/Programs/Kelbrin
menu_link="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kelbrin.lnk"
undo_link_en="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kelbrin - Undo the last operation.lnk"
undo_link_ja="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kelbrin - 最後の操作を取り消す.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelbrin'
reg_value() {  # reg_value NAME: the uninstall entry's value (a DWORD in hex, as reg shows it)
    wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n {print $3}'
}
# The Startup folder as Wine spells it.
startup_link="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp/Kelbrin reminder.lnk"
user_path() {  # the user's own PATH, as stored
    wine reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r' |
        awk '$1 == "Path" {sub(/^ *Path +REG_[A-Z_]+ +/, ""); print}'
}
shortcut_says() {  # shortcut_says TEXT: the Start-menu shortcut's description holds TEXT
    local description
    description=$(lnkinfo "$menu_link" | grep "Description")
    [[ $description == *"$1"* ]] || { echo "$description"; return 1; }
}
wine reg add 'HKCU\Software\Ostvale\Kelbrin' /v value /d 'kept' /f >/dev/null 2>&1
own_path='C:\mine;%USERPROFILE%\bin'
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$own_path" /f >/dev/null 2>&1
# An earlier version, in English, that shipped a file this version no longer ships.
older=$temp/older
cp -r "$stage" "$older"
echo retired >"$older/bin/retired.dll"
bash "$root/scripts/win/make_installer.sh" "$older" 1.04 "$temp/older-setup.exe"
check "the earlier version installs in English" wine "$temp/older-setup.exe" /S /LANG=en
wineserver -w
check "its entry says English" test "$(reg_value Language)" = 0x409
check "its shortcut speaks English" shortcut_says "Turn folders into a to-do list"
check "its undo shortcut is named in English" test -e "$undo_link_en"
# This version, in the user's language (Japanese here), over it.
check "setup.exe /S installs" wine "$dist/kelbrin-$version-setup.exe" /S
wineserver -w
check "the program is installed" test -f "$installed/bin/kelbrin.exe"
check "the installed kelbrin-tasks.exe runs" tasks_runs "$installed/bin/kelbrin-tasks.exe"
check "the installed program carries its resources" \
    bash -c 'objdump -h "$1" | grep -q " \.rsrc "' _ "$installed/bin/kelbrin.exe"
check "the installed guide is Windows', naming its places" \
    bash "$root/tests/scripts/guide_places.sh" windows "$installed/bin/resources/guide/index.html"
check "the upgrade removed the file no longer shipped" test ! -e "$installed/bin/retired.dll"
check "the Start-menu shortcut names it" \
    bash -c 'lnkinfo "$1" | grep -q "Local path.*Programs.Kelbrin.bin.kelbrin\.exe"' _ "$menu_link"
check "the shortcut speaks the user's Japanese" shortcut_says "名前が期日"
check "the uninstaller is registered" wine reg query "$uninstall_key" /v UninstallString
check "the entry says Japanese" test "$(reg_value Language)" = 0x411
check "the entry names this version" test "$(reg_value DisplayVersion)" = "$version"
# The files installed, the uninstaller aside, each counted in whole KB.
installed_kb=$(find "$installed" -type f ! -name uninstall.exe -printf '%s\n' |
    awk '{kb += int(($1 + 1023) / 1024)} END {print kb}')
estimated_kb=$(($(reg_value EstimatedSize)))
check "the entry's size is the program's ($estimated_kb KB, $installed_kb KB installed)" \
    test "$estimated_kb" -ge $((installed_kb - 8)) -a "$estimated_kb" -le $((installed_kb + 8))
installed_bin='C:\users\'$(id -un)'\AppData\Local\Programs\Kelbrin\bin'
check "kelbrin-tasks's folder is added to the user's PATH once" \
    test "$(user_path)" = "$own_path;$installed_bin"
check "a command prompt finds kelbrin-tasks" \
    bash -c 'wine cmd /c "kelbrin-tasks --version" 2>/dev/null | grep -q "$1"' _ "$version"
check "the reminder at logon runs kelbrin-tasks notify" bash -c \
    'info=$(lnkinfo "$1") && grep -q "Local path.*bin.kelbrin-tasks\.exe" <<<"$info" &&
     grep -q "Command line arguments.*: notify$" <<<"$info"' _ "$startup_link"
check "the Start menu's undo runs kelbrin-tasks undo, named in Japanese" bash -c \
    'info=$(lnkinfo "$1") && grep -q "Local path.*bin.kelbrin-tasks\.exe" <<<"$info" &&
     grep -q "Command line arguments.*: undo$" <<<"$info"' _ "$undo_link_ja"
check "the upgrade removed the English undo shortcut" test ! -e "$undo_link_en"
calendar_link=${startup_link/Kelbrin reminder/Kelbrin calendar}
check "the calendar feed at logon is written by kelbrin-tasks calendar" bash -c \
    'info=$(lnkinfo "$1") && grep -q "Local path.*bin.kelbrin-tasks\.exe" <<<"$info" &&
     grep -q "Command line arguments.*: calendar -o \"C:.users.*AppData.Local.Ostvale.Kelbrin.Kelbrin\.ics\"$" <<<"$info"' \
    _ "$calendar_link"
check "the logon shortcut's feed folder is there" test -d "$user_dir/AppData/Local/Ostvale/Kelbrin"
check "the installed kelbrin.exe shows its window" shows_window "$installed/bin/kelbrin.exe"
wine "$installed/uninstall.exe" /S
# The uninstaller copies itself away and runs from there: wait for it to finish.
wineserver -w
check "nothing of the program is left" test ! -e "$installed"
check "the Start-menu shortcut is gone" test ! -e "$menu_link"
check "the reminder at logon is gone" test ! -e "$startup_link"
check "the undo shortcut is gone" test ! -e "$undo_link_ja"
check "the calendar feed at logon is gone" test ! -e "$calendar_link"
check "the user's PATH is as it was" test "$(user_path)" = "$own_path"
check "the uninstaller's key is gone" bash -c '! wine reg query "$1" >/dev/null 2>&1' _ "$uninstall_key"
check "the settings value stays" bash -c \
    'wine reg query "HKCU\\Software\\Ostvale\\Kelbrin" /v value 2>/dev/null | grep -q kept'

echo "== the installer beside the user's own files"
# A chosen folder that holds other things gets a Kelbrin folder of its own; the uninstaller takes
# only what the installer wrote, and leaves the user's files, also those put among the program's.
tools=$WINEPREFIX/drive_c/Tools
mkdir -p "$tools/bin" "$tools/lib"
echo mine >"$tools/bin/backup.bat"
echo mine >"$tools/lib/mine.dll"
# A PATH longer than the installer can read whole stays as it is, and a cleared option is off.
long_path="$own_path$(printf ';C:\\folder%04d' $(seq 1 100))"
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$long_path" /f >/dev/null 2>&1
check "setup.exe /S /LANG=en /NOREMINDER /D= installs" \
    wine "$dist/kelbrin-$version-setup.exe" /S /LANG=en /NOREMINDER '/D=C:\Tools'
wineserver -w
check "a cleared reminder makes no shortcut" test ! -e "$startup_link"
check "a long PATH (${#long_path} characters) is left whole" test "$(user_path)" = "$long_path"
check "the program has a Kelbrin folder of its own" test -f "$tools/Kelbrin/bin/kelbrin.exe"
check "nothing of it is beside the user's files" test ! -e "$tools/bin/kelbrin.exe"
echo mine >"$tools/Kelbrin/bin/notes.txt"
wine "$tools/Kelbrin/uninstall.exe" /S
wineserver -w
check "the long PATH is still whole" test "$(user_path)" = "$long_path"
check "the user's files stay" test -f "$tools/bin/backup.bat" -a -f "$tools/lib/mine.dll" \
    -a -f "$tools/Kelbrin/bin/notes.txt"
check "the program's files are gone" bash -c \
    '[ "$(cd "$1" && find . | sort | tr "\n" " ")" = ". ./bin ./bin/notes.txt " ]' _ "$tools/Kelbrin"

echo "== while Kelbrin runs"
# An upgrade and an uninstall while the window or the reminder runs from the folder touch
# nothing and end with exit code 2; once it has ended, both go through. The uninstaller runs in
# place (_?=), so that its exit code is its own.
check "setup.exe /S installs" wine "$dist/kelbrin-$version-setup.exe" /S
wineserver -w
installed_win='C:\users\'$(id -un)'\AppData\Local\Programs\Kelbrin'
snapshot() { (cd "$installed" && find . -printf '%p %s %T@\n' | LC_ALL=C sort); }
runs_until_killed() {  # runs_until_killed PID: the Windows program started as PID still runs
    sleep 3
    kill -0 "$1" 2>/dev/null
}
exits_with() {  # exits_with STATUS COMMAND...
    local status=0
    "${@:2}" >/dev/null 2>&1 || status=$?
    [ "$status" = "$1" ] || { echo "exit code $status"; return 1; }
}
wine "$installed/bin/kelbrin.exe" >/dev/null 2>&1 &
window=$!
wait_window >/dev/null
before=$(snapshot)
check "an upgrade while the window runs ends with exit code 2" \
    exits_with 2 wine "$dist/kelbrin-$version-setup.exe" /S
check "... and touches nothing" test "$(snapshot)" = "$before"
check "... the entry stays" test "$(reg_value DisplayVersion)" = "$version"
kill "$window"
wait "$window" 2>/dev/null || true
# The reminder of an overdue task waits for its balloon's end.
mkdir -p "$WINEPREFIX/drive_c/tasks"
echo due >"$WINEPREFIX/drive_c/tasks/200101_overdue.txt"
wine reg add 'HKCU\Software\Ostvale\Kelbrin' /v value /d 'C:\tasks' /f >/dev/null 2>&1
wine "$installed/bin/kelbrin-tasks.exe" notify >/dev/null 2>&1 &
reminder=$!
check "the reminder runs" runs_until_killed "$reminder"
check "an uninstall while the reminder runs ends with exit code 2" \
    exits_with 2 wine "$installed/uninstall.exe" /S "_?=$installed_win"
check "... and touches nothing" test "$(snapshot)" = "$before"
check "... the entry stays" test "$(reg_value DisplayVersion)" = "$version"
kill "$reminder"
wait "$reminder" 2>/dev/null || true
check "once it has ended, the upgrade goes through" exits_with 0 wine "$dist/kelbrin-$version-setup.exe" /S
echo mine >"$installed/notes.txt"
check "... and so does the uninstall" exits_with 0 wine "$installed/uninstall.exe" /S "_?=$installed_win"
# Run in place, the uninstaller leaves itself: Windows cannot remove a running program.
rm -f "$installed/uninstall.exe"
check "the uninstall kept the user's file" test -f "$installed/notes.txt"
check "a reinstall goes back into the program's folder" exits_with 0 wine "$dist/kelbrin-$version-setup.exe" /S
check "... not into a Kelbrin folder inside it" \
    test -f "$installed/bin/kelbrin.exe" -a ! -e "$installed/Kelbrin"
wine "$installed/uninstall.exe" /S
wineserver -w

echo "$failures failed"
[ "$failures" -eq 0 ]
