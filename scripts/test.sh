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
# The plug-in is built here too, so the format tests load it under the sanitizers.
targets=(--target mavik_plugin_format_tests --target mavik_state_fuzzer --target mavik_kit_reader_fuzzer --target mavik_wav_fuzzer
  --target mavik_midi_file_fuzzer --target mavik_parameter_fuzzer)
CC=clang CXX=clang++ sanitized build-asan address,undefined -DMAVIK_FUZZ=ON -DMAVIK_BUILD_PLUGIN=ON

echo "== release build"
(cd build && ctest --output-on-failure --timeout 600 -j 2)
echo "== a real host saves and reopens a session (Ardour)"
bash scripts/host-roundtrip.sh build
echo "== ThreadSanitizer"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure --timeout 900 -j 2)
echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
(cd build-asan && ASAN_OPTIONS="detect_leaks=1" LSAN_OPTIONS="suppressions=$PWD/../tests/lsan.supp" \
  UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" ctest --output-on-failure --timeout 900 -j 2)
# Each target runs for a bounded time from its seeds: the readers alone at
# thousands of inputs per second, then the whole state load (a kit per input).
fuzz () {
  local target=$1 seconds=$2; shift 2
  echo "== fuzzing $target for $seconds s"
  local corpus log status=0
  corpus=$(mktemp -d)
  log=$(mktemp)
  cp "$@" "$corpus"/
  ASAN_OPTIONS="detect_leaks=0" "./build-asan/tests/$target" -max_total_time="$seconds" -rss_limit_mb=4000 \
    -malloc_limit_mb=2000 -timeout=30 -print_final_stats=1 "$corpus" > "$log" 2>&1 || status=$?
  grep -E "stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)" "$log" || true
  [ "$status" -eq 0 ] || tail -n 80 "$log"
  rm -rf "$corpus" "$log"
  return "$status"
}
fuzz mavik_kit_reader_fuzzer 30 resources/demo-kit.xml tests/fuzz/seeds/state/*
fuzz mavik_wav_fuzzer 30 tests/fuzz/seeds/wav/*
fuzz mavik_midi_file_fuzzer 30 tests/fuzz/seeds/midi/*
fuzz mavik_state_fuzzer 30 resources/demo-kit.xml tests/fuzz/seeds/state/*
fuzz mavik_parameter_fuzzer 30 tests/fuzz/seeds/parameters/*
