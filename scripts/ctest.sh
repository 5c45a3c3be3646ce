#!/usr/bin/env bash
# Runs every test of one build folder: pure tests in parallel; window and script tests one at a
# time (they share one X display, and with it the clipboard and the window manager's properties).
set -euo pipefail
build=$1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -LE "gui|script"
ctest --test-dir "$build" --output-on-failure -L "gui|script"
