#!/usr/bin/env bash
# Runs every benchmark script of this folder with the given build folder; fails when one fails.
# The load benchmark (a million files) has its own command, `make load-bench`, and the Windows
# build's, `make bench-windows`; tree.sh and compare.sh are sourced by the others. A new benchmark
# is a new script here: it times the work beside its honest reference in one hyperfine run and
# ends with compare (compare.sh).
set -uo pipefail
build=$1
here=$(dirname "$(realpath "$0")")
status=0
for script in "$here"/*.sh; do
    case $(basename "$script") in run.sh | load.sh | tree.sh | compare.sh | windows_*.sh) continue ;; esac
    echo "== $(basename "$script" .sh)"
    bash "$script" "$build" || status=1
done
exit $status
