#!/usr/bin/env bash
# Installs what is needed, builds, renders the built-in demo and shows where the plug-ins are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

# The shipped demo kit plays its first pattern, looped, for four bars.
out="$PWD/demo.wav"
./build/tools/mavik-render --state resources/demo-kit.xml --sequencer 0 --loop --seconds 8 --out "$out" --stats

artefacts="$PWD/build/VemoMavik2_artefacts/Release"
echo
echo "Demo render:  $out"
echo "VST3 bundle:  $artefacts/VST3/VemoMavik2.vst3"
echo "LV2 bundle:   $artefacts/LV2/VemoMavik2.lv2"
echo "VST3 presets: $PWD/build/presets/VST3/VemoAudio/VemoMavik2 (the kits; copy to ~/.vst3/presets/VemoAudio/VemoMavik2)"
echo "Standalone:   $artefacts/Standalone/VemoMavik2"
echo "Renderer:     $PWD/build/tools/mavik-render (see --help)"
