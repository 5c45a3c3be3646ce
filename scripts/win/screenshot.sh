#!/usr/bin/env bash
# Saves a screenshot of the Windows build's window, run under Wine from the laid-out package (run
# it under xvfb-run).
#   screenshot.sh EXE PNG
set -euo pipefail
exe=$(realpath "$1") shot=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/win/wine_prefix.sh"
temporary_wine_prefix
shows_window "$exe" "$shot"
echo "The Windows build's window is in $shot"
