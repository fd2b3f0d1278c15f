#!/usr/bin/env bash
# CPU and instantiation time side by side with drumkv1 (a sampler from Debian) on
# the reference groove, with the shared lv2render tool:
#   scripts/compare-cpu.sh [RUNS] [TOOLS_DIR]
# Installs what the tool needs, builds the plug-in, and prints the medians and ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
tools=${2:-../shared/tools/lv2render}
needed=(build-essential pkg-config liblilv-dev lv2-dev lilv-utils drumkv1-lv2)
missing=()
for p in "${needed[@]}"; do dpkg -s "$p" > /dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi
bash scripts/build.sh > /dev/null
bash "$tools/compare.sh" "$PWD/build" "$runs"
