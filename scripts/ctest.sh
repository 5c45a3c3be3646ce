#!/usr/bin/env bash
# Runs every test of one build folder: pure tests in parallel, window tests one at a time
# (they share one X display, and with it the clipboard).
set -euo pipefail
build=$1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -LE gui
ctest --test-dir "$build" --output-on-failure -L gui
