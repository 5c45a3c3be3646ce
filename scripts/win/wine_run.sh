#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix kept in DIR (CTest's emulator for the Windows
# build). Each test run makes the prefix afresh; a run without one (the listing of a test
# program's tests after it is built) makes it first.
#   wine_run.sh DIR PROGRAM [ARGUMENTS...]
set -euo pipefail
source "$(dirname "$0")/wine_prefix.sh"
ensure_wine_prefix "$1"
wine_environment "$1"
exec wine "${@:2}"
