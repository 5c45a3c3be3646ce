#!/usr/bin/env bash
# Saves a screenshot of the Windows build's window, run under Wine from the dist folder (run it
# under xvfb-run).
#   screenshot.sh DIST_DIR PNG
set -euo pipefail
dist=$(cd "$1" && pwd) shot=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(kelbrin VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
source "$root/scripts/win/wine_prefix.sh"
shows_window "$dist/kelbrin-$version-win64/bin/kelbrin.exe" "$shot"
echo "The Windows build's window is in $shot"
