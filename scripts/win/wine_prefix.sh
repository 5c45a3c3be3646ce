# Sourced by the Windows test scripts: a fresh Wine prefix in a temporary folder, removed at
# the end, Japanese like the users' Windows (code page 932 as the ANSI code page, a Japanese
# font); and waiting for Kelbrin's window.
temp=$(mktemp -d "${TMPDIR:-/tmp}/kelbrin-wine.XXXXXX")
export WINEPREFIX=$temp/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine takes its code pages from the locale: a Japanese one, made in the temporary folder.
mkdir -p "$temp/locale"
localedef -i ja_JP -f UTF-8 "$temp/locale/ja_JP.UTF-8" 2>/dev/null || [ -d "$temp/locale/ja_JP.UTF-8" ]
unset LC_ALL LC_CTYPE
export LOCPATH=$temp/locale LANG=ja_JP.UTF-8
wineserver_stop() { wineserver -k 2>/dev/null || true; }
trap 'wineserver_stop; rm -rf "$temp"' EXIT

wine wineboot --init >/dev/null 2>&1
wineserver -w
# A Japanese font, so that the window's texts render.
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
cp /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf "$fonts/"
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' \
    /v 'IPAGothic (TrueType)' /d ipag.ttf /f >/dev/null 2>&1

# Waits for a top-level window whose title starts "Kelbrin - v"; gives its X id.
wait_window() {
    for _ in $(seq 600); do
        id=$(xwininfo -root -tree 2>/dev/null | awk '/"Kelbrin - v/ {print $1; exit}')
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
shows_window() {  # shows_window EXE [SCREENSHOT]
    wine "$1" >/dev/null 2>&1 &
    local id
    id=$(wait_window) || return 1
    if [ -n "${2:-}" ]; then
        sleep 2
        xwd -silent -id "$id" -frame | convert xwd:- "$2"
    fi
    wineserver_stop
}
