#!/usr/bin/env bash
# Configures and builds everything (plug-in, tools, tests, benchmarks) in build/.
# The build folder is kept between runs so that only changes are rebuilt.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# Lets fresh clones in other folders reuse the compiler cache.
export CCACHE_BASEDIR="$PWD"
# Debug builds would otherwise hash the folder too, and a clone elsewhere would miss.
export CCACHE_NOHASHDIR=1
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$BUILD_DIR"
