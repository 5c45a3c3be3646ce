#!/usr/bin/env bash
# Runs every test of one build folder in one CTest run (tests that share a resource, such as the
# Windows tests' display and settings value, take turns by their resource locks), then names each
# skipped test with its reason, which CTest's summary leaves out.
#   ctest.sh BUILD_DIR [CTEST_ARGUMENTS...]
set -uo pipefail
build=$1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "${@:2}"
status=$?
# CTest's log holds each test's output; a skipped Google Test writes "FILE:LINE: Skipped", its
# reason, then "[  SKIPPED ] NAME".
awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3 }
    /: Skipped$/ { reason = ""; reading = 1; next }
    reading && /^\[  SKIPPED \]/ { printf "skipped: %s: %s\n", name, reason; reading = 0 }
    reading { reason = reason (reason == "" ? "" : " ") $0 }
' "$build/Testing/Temporary/LastTest.log"
exit $status
