#!/usr/bin/env bash
# Writes resources/demo-kit.xml: the default kit with a groove in pattern 0 and a
# fill in pattern 1, saved by mavik-render itself. Run after a build.
set -euo pipefail
cd "$(dirname "$0")/.."
render=${1:-build/tools/mavik-render}

steps=()
add () { for s in "${@:3}"; do steps+=(--step "$1:$s:$2"); done; }

# Pattern 0. Slots: 0 kick, 3 first hi-hat, 8 snare, 9 cymbal, 5-7 toms.
add 0 0 0 6 8 11
add 0 8 4 12
add 0 3 0 2 4 6 8 10 12
steps+=(--step 0:14:3:open)
add 0 9 0
# Pattern 1: the groove with a tom fill.
add 1 0 0 6 8
add 1 8 4 10
add 1 3 0 2 4 6 8
add 1 5 12 13
add 1 6 14
add 1 7 15

"$render" --sequencer 0 --shuffle 0.18 "${steps[@]}" --seconds 0.1 --save-state resources/demo-kit.xml
echo "wrote resources/demo-kit.xml"
