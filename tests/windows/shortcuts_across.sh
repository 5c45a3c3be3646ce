#!/usr/bin/env bash
# Shortcuts between Linux and Windows colleagues on one share, which Linux reaches as a folder
# and Windows (here Wine) as the drive K: mapped to that folder. Written by the Linux build two
# folders away from their target: lnkinfo shows the relative path, and the Windows build finds
# the target through it. Written by the Windows build: the Linux kelbrin-tasks opens the target.
#   shortcuts_across.sh LINUX_BUILD LINK_TOOL_EXE WINE_DIR
set -euo pipefail
linux_build=$1 exe=$2 wine_dir=$3
linux_tool=$linux_build/tests/link_tool tasks=$linux_build/kelbrin-tasks
for program in "$linux_tool" "$tasks"; do
    if [ ! -x "$program" ]; then
        echo "SKIP: no $program (build the Linux build first, as make test does)"
        exit 77
    fi
done
source "$(dirname "$0")/../../scripts/win/wine_prefix.sh"
ensure_wine_prefix "$wine_dir"
wine_environment "$wine_dir"

temp=$(mktemp -d "${TMPDIR:-/tmp}/kelbrin-across.XXXXXX")
drive=$WINEPREFIX/dosdevices/k:
trap 'rm -f "$drive"; rm -rf "$temp"' EXIT
share=$temp/share
mkdir -p "$share/回覧/2701" "$share/案件 A" "$temp/bin"
: >"$share/案件 A/260101_見積 v2.txt"
[ -e "$drive" ] && { echo "FAIL: drive K: is taken in the test prefix"; exit 1; }
ln -s "$share" "$drive"
status=0
expect() {  # expect WHAT ACTUAL EXPECTED
    if [ "$2" = "$3" ]; then echo "ok: $1"; else
        echo "FAIL: $1: got '$2', expected '$3'"
        status=1
    fi
}

# Linux to Windows.
"$linux_tool" write "$share/回覧/2701/260102_l.lnk" "$share/案件 A/260101_見積 v2.txt"
expect "lnkinfo reads the relative path" \
    "$(lnkinfo "$share/回覧/2701/260102_l.lnk" | sed -n 's/^\tRelative path\t*: //p')" \
    '..\..\案件 A\260101_見積 v2.txt'
wine "$exe" target 'K:\回覧\2701\260102_l.lnk' 'K:\target.txt'
expect "the Windows build finds the target" "$(cat "$share/target.txt")" \
    'K:\案件 A\260101_見積 v2.txt'

# Windows to Linux.
wine "$exe" write 'K:\回覧\2701\260103_w.lnk' 'K:\案件 A\260101_見積 v2.txt'
expect "lnkinfo reads the Windows build's relative path" \
    "$(lnkinfo "$share/回覧/2701/260103_w.lnk" | sed -n 's/^\tRelative path\t*: //p')" \
    '..\..\案件 A\260101_見積 v2.txt'
printf '#!/bin/sh\nprintf %%s "$1" >"%s/launched"\n' "$temp" >"$temp/bin/xdg-open"
chmod +x "$temp/bin/xdg-open"
PATH=$temp/bin:$PATH "$tasks" open "$share/回覧/2701/260103_w.lnk"
expect "the Linux kelbrin-tasks opens the target" "$(cat "$temp/launched")" \
    "$share/案件 A/260101_見積 v2.txt"
exit $status
