# shellcheck shell=bash
# Wine prefixes for the Windows tests: Japanese like the users' Windows (code page 932 as the
# ANSI code page, a Japanese font); and waiting for Kelbrin's window. Sourced by the scripts that
# run Windows programs; run as a command, it makes the prefix in DIR afresh or stops its Wine
# (the first and the last of CTest's Windows tests):
#   wine_prefix.sh make|stop DIR

wine_environment() {  # wine_environment DIR: Wine's settings for the prefix kept in DIR
    export WINEPREFIX=$1/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # Wine takes its code pages from the locale: a Japanese one, made in DIR.
    unset LC_ALL LC_CTYPE
    export LOCPATH=$1/locale LANG=ja_JP.UTF-8
    # Wine's recycle bin is the Linux trash under XDG_DATA_HOME: the prefix's own, so that the
    # tests neither fill the user's trash nor count what another run put there.
    export XDG_DATA_HOME=$1/data
}

make_wine_prefix() {  # make_wine_prefix DIR: a new prefix in DIR, in place of any there
    rm -rf "$1"
    mkdir -p "$1/locale"
    wine_environment "$1"
    localedef -i ja_JP -f UTF-8 "$1/locale/ja_JP.UTF-8" 2>/dev/null || [ -d "$1/locale/ja_JP.UTF-8" ]
    wine wineboot --init >/dev/null 2>&1
    wineserver -w
    # A Japanese font, so that the window's texts render.
    local fonts=$WINEPREFIX/drive_c/windows/Fonts
    mkdir -p "$fonts"
    cp /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf "$fonts/"
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' \
        /v 'IPAGothic (TrueType)' /d ipag.ttf /f >/dev/null 2>&1
    touch "$1/made"
}

wineserver_stop() { wineserver -k 2>/dev/null || true; }

temporary_wine_prefix() {  # a new prefix in a temporary folder, removed when the script ends
    temp=$(mktemp -d "${TMPDIR:-/tmp}/kelbrin-wine.XXXXXX")
    trap 'wineserver_stop; rm -rf "$temp"' EXIT
    make_wine_prefix "$temp/wine"
}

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

# Makes the prefix in DIR unless one is there; a second caller waits for the first to finish.
ensure_wine_prefix() {  # ensure_wine_prefix DIR [fresh]
    (
        flock 9
        if [ "${2:-}" = fresh ] || [ ! -e "$1/made" ]; then make_wine_prefix "$1" 9>&-; fi
    ) 9>"$1.lock"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    case $1 in
        make) ensure_wine_prefix "$2" fresh ;;
        stop) wine_environment "$2" && wineserver_stop ;;
        *) echo "usage: wine_prefix.sh make|stop DIR" >&2 && exit 2 ;;
    esac
fi
