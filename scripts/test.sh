#!/usr/bin/env bash
# Installs what is needed, checks that includes point down the folder layers and
# that the code is formatted, builds everything and runs every test: the release
# build (with the plug-in format tests), then the unit tests again under
# ThreadSanitizer and under AddressSanitizer with UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-layers.sh
bash scripts/check-format.sh
bash scripts/build.sh

export CCACHE_BASEDIR="$PWD"
# Debug builds would otherwise hash the folder too, and a clone elsewhere would miss.
export CCACHE_NOHASHDIR=1
sanitized () {
  local dir=$1 sanitizers=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMAVIK_BUILD_PLUGIN=OFF -DMAVIK_BUILD_BENCH=OFF -DMAVIK_SANITIZE="$sanitizers" "$@" > /dev/null
  cmake --build "$dir" --target mavik_tests "${targets[@]}"
}
targets=()
sanitized build-tsan thread
# clang for AddressSanitizer/UBSan, so that the same tree carries the fuzz target.
targets=(--target mavik_state_fuzzer)
CC=clang CXX=clang++ sanitized build-asan address,undefined -DMAVIK_FUZZ=ON

echo "== release build"
(cd build && ctest --output-on-failure --timeout 600 -j 2)
echo "== ThreadSanitizer"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure --timeout 900 -j 2)
echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
(cd build-asan && ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
  ctest --output-on-failure --timeout 900 -j 2)
echo "== fuzzing the state loader for 60 s, seeded with saved states"
corpus=$(mktemp -d)
cp resources/demo-kit.xml tests/fuzz/seeds/* "$corpus"/
ASAN_OPTIONS="detect_leaks=0" ./build-asan/tests/mavik_state_fuzzer -max_total_time=60 -rss_limit_mb=6000 \
  -timeout=30 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
rm -rf "$corpus"
