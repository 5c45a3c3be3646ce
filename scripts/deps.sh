#!/usr/bin/env bash
# Installs the Debian packages that one kind of work needs, when missing:
#   deps.sh run     building and running the program (make run)
#   deps.sh test    the above, plus what the tests use (make test)
#   deps.sh bench   the above, plus the benchmarks' tools (make bench)
#   deps.sh cp932   remaking Windows' code page 932 table for the tests (make cp932-table)
#   deps.sh win     cross-building and testing the Windows build (scripts/win/deps.sh)
# apt-get update runs once, and only when something is missing; sudo is used when not root.
set -euo pipefail
# bash-completion: its pkg-config file names where the completion of kelbrin-tasks is installed.
run=(cmake g++ make pkg-config tcl8.6-dev tk8.6-dev tkdnd libx11-dev libicu-dev
     fonts-ipafont-gothic xdg-utils xvfb xauth x11-apps x11-utils imagemagick bash-completion)
# The tests of kelbrin-tasks load libnotify4 and use a private session bus and notification server (dbus-daemon, dbus-bin, notification-daemon),
# the MIME database and GIO (shared-mime-info, libglib2.0-bin) and jq; systemd checks its timer.
# Chromium lays the guide out as a browser shows it (tests/scripts/guide_places.sh). The calendar
# feed is read by the parsers of calendar clients: Python's icalendar, libical, khal, and ical.js
# from npm (below).
# gvfs: gio reads back what undo put in the trash (its trash:// is gvfs's).
# The tests' share is a FUSE file system of their own (libfuse3-dev, fuse3), and sshfs to an sshd
# of the test's own (sshfs, openssh-server; the tests start it, the system's service is not used),
# and an SMB share: an smbd of the test's own (samba; its service is not used either) mounted
# through smbnetfs, and written to by a second client (smbclient); its side finds the daemons'
# processes with pgrep (procps).
# clang builds the sources once beside GCC; clang-format and shellcheck check the style.
test=("${run[@]}" clang clang-format shellcheck libgtest-dev xdotool liblnk-utils xclip dpkg-dev file
      desktop-file-utils fontconfig lintian man-db xz-utils libnotify4 dbus-daemon dbus-bin
      notification-daemon shared-mime-info libglib2.0-bin jq systemd libfuse3-dev fuse3 sshfs
      openssh-server chromium python3-icalendar libical-dev khal gvfs samba smbnetfs
      smbclient procps)
# openbox: the window manager under which the idle Windows window is measured.
bench=("${test[@]}" libbenchmark-dev hyperfine time fd-find openbox)
cp932=(g++-mingw-w64-x86-64 wine wine64 xvfb xauth xz-utils)
win=(mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix dpkg-dev make python3 nsis
     wine zip googletest)
case ${1:-test} in
    run) packages=("${run[@]}") ;;
    test) packages=("${test[@]}") ;;
    bench) packages=("${bench[@]}") ;;
    cp932) packages=("${cp932[@]}") ;;
    win) packages=("${win[@]}") ;;
    *) echo "usage: deps.sh run|test|bench|cp932|win" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
# The tests read the calendar feed with ical.js, the parser of Thunderbird's calendar, from npm
# (node and npm from Debian where the machine has none).
ical_js=$HOME/.cache/kelbrin/npm
ical_js_version=2.2.1
case ${1:-test} in
    test | bench) command -v npm >/dev/null || missing+=(npm) ;;
esac
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi
case ${1:-test} in
    test | bench)
        if ! grep -qs "\"version\": \"$ical_js_version\"" "$ical_js/node_modules/ical.js/package.json"; then
            echo "Installing ical.js $ical_js_version from npm into $ical_js"
            mkdir -p "$ical_js"
            npm install --silent --no-audit --no-fund --prefix "$ical_js" "ical.js@$ical_js_version"
        fi
        ;;
esac
