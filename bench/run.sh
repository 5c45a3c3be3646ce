#!/usr/bin/env bash
# Runs every benchmark script of this folder with the given build folder; fails when one fails.
set -uo pipefail
build=$1
here=$(dirname "$(realpath "$0")")
status=0
for script in "$here"/*.sh; do
    [ "$(basename "$script")" = run.sh ] && continue
    echo "== $(basename "$script" .sh)"
    bash "$script" "$build" || status=1
done
exit $status
