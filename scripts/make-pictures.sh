#!/usr/bin/env bash
# Draws the README's pictures from the shipped demo kit with mavik-snapshot: the
# main view (kick page beside the mixer), the sequencer page, the flex page and the
# sample page, and a picture of each kit of the library. Run after a build; writes
# docs/*.png and docs/kits/*.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
snapshot="$build/tools/mavik-snapshot"
render="$build/tools/mavik-render"
mkdir -p docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$snapshot" --state resources/demo-kit.xml --slot 0 --out docs/main-view.png
"$snapshot" --state resources/demo-kit.xml --sequencer --out docs/sequencer-page.png
"$snapshot" --state resources/demo-kit.xml --kind 6=flex --slot 6 --out docs/flex-page.png
# A sample of our own for the sample page: the demo's first bar, rendered.
"$render" --state resources/demo-kit.xml --sequencer 0 --seconds 1 --format 16 --out "$work/bar.wav" > /dev/null
"$snapshot" --state resources/demo-kit.xml --kind 7=sample --sample "7=$work/bar.wav" --slot 7 --out docs/sample-page.png
# Each kit of the library as it opens: its first slot's page beside its mixer.
mkdir -p docs/kits
while IFS=$'\t' read -r name description; do
  case $name in ''|'#'*) continue ;; esac
  "$snapshot" --state "resources/kits/$name.xml" --slot 0 --scale 60 --out "docs/kits/$name.png"
done < resources/kits/kits.txt
echo "pictures in docs/"
