#!/usr/bin/env bash
# The guide as each system's build writes it: it names that system's places and none of the
# other's, keeps no mark of the parts it chose from, and, shown by a real browser 1000 pixels
# wide, keeps the short columns of its operation tables whole (Japanese text may otherwise break
# between any two characters and squeeze a column to one character a line).
#   guide_places.sh                the guide of each system, written from the source here
#   guide_places.sh linux|windows FILE   a guide that a build wrote (the installed, the zipped)
set -euo pipefail
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

linux_places=('$XDG_CONFIG_HOME/Ostvale/Kelbrin/value' '$XDG_DATA_HOME/Ostvale/Kelbrin/logs/Kelbrin.log'
    'Kelbrin-journal.txt' '/tmp/kelbrin-' 'iconv -f CP932' 'systemctl --user enable')
windows_places=('HKEY_CURRENT_USER\Software\Ostvale\Kelbrin' '%LOCALAPPDATA%\Ostvale\Kelbrin\logs\Kelbrin.log'
    '%TEMP%' 'Kelbrin reminder')

check_places() {  # check_places SYSTEM FILE
    local own other place
    if [ "$1" = linux ]; then own=("${linux_places[@]}") other=("${windows_places[@]}")
    else own=("${windows_places[@]}") other=("${linux_places[@]}"); fi
    for place in "${own[@]}"; do
        grep -qF -- "$place" "$2" || fail "the $1 guide does not name $place"
    done
    for place in "${other[@]}" XDG_ LOCALAPPDATA; do
        case $1:$place in linux:XDG_ | windows:LOCALAPPDATA) continue ;; esac
        ! grep -qF -- "$place" "$2" || fail "the $1 guide names the other system's $place"
    done
    ! grep -qE '<!-- /?(linux|windows) -->' "$2" || fail "the $1 guide keeps a part's mark"
}

# The most lines that a cell of the operation tables' short columns takes, as Chromium lays the
# page out in a window 1000 pixels wide (a range over the cell's text has a box per line).
tallest_short_cell() {  # tallest_short_cell FILE
    local page=$tmp/measured.html
    sed 's|</body>|<script>\
let most = 0;\
for (const cell of document.querySelectorAll("table.operations td:not(:nth-child(2))")) {\
  const text = document.createRange(); text.selectNodeContents(cell);\
  most = Math.max(most, Math.round(text.getClientRects().length));\
}\
document.title = "lines " + most;\
</script></body>|' "$1" >"$page"
    chromium --headless=new --no-sandbox --disable-gpu --window-size=1000,800 \
        --user-data-dir="$tmp/profile" --dump-dom "file://$page" 2>/dev/null |
        sed -n 's|.*<title>lines \([0-9]*\)</title>.*|\1|p'
}

check_layout() {  # check_layout FILE
    command -v chromium >/dev/null || {
        echo "skipped: the layout check needs chromium"
        return
    }
    local lines
    lines=$(tallest_short_cell "$1")
    [ -n "$lines" ] || fail "chromium laid out no operation table of $1"
    [ "$lines" -le 1 ] || fail "a short column of the operation tables breaks into $lines lines at 1000 pixels"
}

if [ $# -eq 2 ]; then
    check_places "$1" "$2"
    check_layout "$2"
    echo "the $1 guide $2 names its own places"
    exit 0
fi
for system in linux windows; do
    cmake -DSYSTEM=$system -DSOURCE="$KELBRIN_SOURCE_DIR/resources/guide/index.html" \
        -DOUTPUT="$tmp/$system.html" -P "$KELBRIN_SOURCE_DIR/cmake/system_guide.cmake"
    check_places $system "$tmp/$system.html"
done
check_layout "$tmp/linux.html"
echo "each system's guide names its own places; the operation tables keep their columns whole"
