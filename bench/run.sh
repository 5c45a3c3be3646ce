#!/usr/bin/env bash
# Runs every benchmark script of this folder with the given build folder; fails when one fails.
# The load benchmark (a million files) has its own command, `make load-bench`; the Windows
# build's, `make bench-windows`.
set -uo pipefail
build=$1
here=$(dirname "$(realpath "$0")")
status=0
for script in "$here"/*.sh; do
    case $(basename "$script") in run.sh | load.sh | tree.sh | windows_*.sh) continue ;; esac
    echo "== $(basename "$script" .sh)"
    bash "$script" "$build" || status=1
done
exit $status
