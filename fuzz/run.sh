#!/usr/bin/env bash
# Builds the fuzz targets with clang and the sanitizers, then runs each for FUZZ_SECONDS
# (default 600) from its seed corpus: fuzz/corpus/<name>/ for the target <name>_fuzz. Inputs
# that the fuzzer finds go to <build>/corpus/<name>/, crashing ones to <build>/artifacts/.
# Ends non-zero on any crash.
#   FUZZ_SECONDS  seconds per target            FUZZ_TARGETS  names to run (default: all)
#   FUZZ_JOBS     targets run at once (def. 1)   FUZZ_BUILD    build folder (default: build-fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-1}

# The library needs std::source_location, which clang has from version 15 on.
cxx=""
for candidate in clang++-16 clang++-15 clang++; do
    if command -v "$candidate" >/dev/null &&
       echo '#include <source_location>
             int main() { return std::source_location::current().line() > 0 ? 0 : 1; }' |
       "$candidate" -std=c++20 -x c++ - -o /dev/null 2>/dev/null; then
        cxx=$candidate
        break
    fi
done
if [ -z "$cxx" ]; then
    echo "Installing clang-16 for the fuzz targets"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        clang-16 libclang-rt-16-dev
    cxx=clang++-16
fi
cc=${cxx/clang++/clang}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELBRIN_FUZZ=ON -DKELBRIN_WERROR=ON \
      -DKELBRIN_TESTS=OFF -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" -j 2 --target fuzz_targets

targets=${FUZZ_TARGETS:-$(cd "$root/fuzz" && ls ./*_fuzz.cpp | sed 's|^\./||; s|\.cpp$||')}
mkdir -p "$build/artifacts" "$build/logs"

run_one() {
    local name=$1 seeds=${1%_fuzz}
    mkdir -p "$build/corpus/$seeds"
    # The fuzzers need no display; ASan's leak check stays on.
    env -u DISPLAY "$build/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$name-" "$build/corpus/$seeds" "$root/fuzz/corpus/$seeds" \
        >"$build/logs/$name.log" 2>&1
}
export -f run_one
export build root seconds

status=0
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'run_one {} || echo "{}: FAILED"' |
    tee "$build/logs/failures.txt"
[ -s "$build/logs/failures.txt" ] && status=1

printf '%-16s %12s %8s %8s %10s\n' target runs cov ft corpus
for name in $targets; do
    log=$build/logs/$name.log
    done_line=$(grep -E '^#[0-9]+[[:space:]].* cov: ' "$log" | tail -1 || true)
    runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log")
    cov=$(sed -nE 's/.* cov: ([0-9]+) .*/\1/p' <<<"$done_line")
    ft=$(sed -nE 's/.* ft: ([0-9]+) .*/\1/p' <<<"$done_line")
    corpus=$(sed -nE 's/.* corp: ([0-9]+\/[0-9a-zA-Z]+) .*/\1/p' <<<"$done_line")
    printf '%-16s %12s %8s %8s %10s\n' "$name" "${runs:--}" "${cov:--}" "${ft:--}" "${corpus:--}"
done
exit $status
