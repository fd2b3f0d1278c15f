#!/usr/bin/env bash
# Writes the kit library, resources/kits/NAME.xml and resources/kits/kits.txt: each
# kit is the default kit with its sounds and mix set below, saved by mavik-render
# itself. Run after a build; the build compiles the kits in.
#   resources/make_kits.sh [path/to/mavik-render]
set -euo pipefail
cd "$(dirname "$0")/.."
render=${1:-build/tools/mavik-render}
sounds=$(dirname "$render")/../resources # the embedded sounds as the build writes them
out=resources/kits
rm -f "$out"/*.xml
mkdir -p "$out"
: > "$out/kits.txt.new"

args=()
# s SLOT LOCAL VALUE...: slot parameters by local index (pairs may repeat).
s () {
  local slot=$1; shift
  while (($#)); do args+=(--set "$((slot * 50 + $1))=$2"); shift 2; done
}
# m INDEX VALUE...: mixer parameters by absolute index.
m () { while (($#)); do args+=(--set "$1=$2"); shift 2; done; }
kind () { args+=(--kind "$1=$2"); }
sample () { args+=(--sample "$1=$sounds/$2"); }
# volumes V0..V9: each slot's volume, as the mix was balanced against the kick.
volumes () { local slot=0; for v in "$@"; do s "$slot" 47 "$v"; slot=$((slot + 1)); done; }
step () { local p=$1 slot=$2; shift 2; for st in "$@"; do args+=(--step "$p:$st:$slot"); done; }

# Mixer indices: reverb size 750, color 751, gate 752, ducking 753; echo feedback 800,
# time 801, stereo 802, color 803; group 1 reverb 1000, echo 1001, dist 1002,
# dist type 1003, drive 1004, limiter 1005 (group 2 from 1050); main dist 1102,
# dist type 1103, drive 1104, limiter 1105, comp. 1106, eq 1107-1109, veloc. 1110.
# Slot locals: volume 47, pan 46, stereo 39.
# Every kit plays velocity fully (a soft hit is half as loud as a hard one), and
# its main limiter holds peaks a little below full scale.
begin () { args=(); m 1110 1 1105 0.25; }

kit () {
  local name=$1 description=$2
  "$render" "${args[@]}" --seconds 0.1 --save-state "$out/$name.xml" > /dev/null
  # A sample slot keeps its sound's bytes; the build folder's path means nothing elsewhere.
  sed -i "s|=\"$(cd "$sounds" && pwd)/|=\"|g" "$out/$name.xml"
  printf '%s\t%s\n' "$name" "$description" >> "$out/kits.txt.new"
}

# BEGIN KITS
# deep-night
begin
s 0 0 0.28 1 0.08 2 0.2 3 0.85 4 0.05 8 0.3 9 0.2
s 1 0 0.24 1 0.05 2 0.15 3 0.95 4 0.1
s 2 0 0.33 1 0.12 3 0.7
s 3 0 0.6 2 0.4 4 0.35 5 0.5 6 0.6 8 0.15 9 0.4
s 4 0 0.7 2 0.3 4 0.35 5 0.4 6 0.7 9 0.35
s 5 1 0.7 5 0.25 10 0.35
s 6 1 0.7 5 0.3 10 0.45
s 7 1 0.7 5 0.35 10 0.55
s 8 1 0.5 30 0.3 34 0.35 37 0.35 44 0.2
s 9 0 0.85 7 0.6 9 0.5
m 750 0.55 751 0.3 753 0.35 1000 0.12 1050 0.28 1054 1
volumes 0.204 0.204 0.204 0.913 1 0.155 0.163 0.204 0.673 0.758
kit deep-night "Deep electronic kit: long low kicks, dark hats, a soft snare in a wide space"

# tight-and-dry
begin
s 0 0 0.45 1 0.25 2 0.5 3 0.22 8 0.8 9 0.4
s 1 0 0.5 3 0.18 8 0.9
s 2 0 0.4 3 0.3
s 3 0 0.3 2 0.15 4 0.4 6 0.6 9 0.75
s 4 0 0.35 2 0.2 4 0.4
s 5 1 0.25 5 0.45
s 6 1 0.25 5 0.55
s 7 1 0.25 5 0.65
s 8 1 0.12 30 0.55 34 0.35 41 0.3 44 0.25
s 9 0 0.3 9 0.8
m 1000 0 1002 0.15 1050 0 1052 0.1 1054 1
volumes 0.374 0.374 0.312 0.945 0.877 0.264 0.259 0.243 0.763 1
kit tight-and-dry "Short, dry and close: quick kicks, clipped hats, a crisp snare and no room at all"

# bright-circuits
begin
s 0 0 0.4 1 0.22 2 0.35 3 0.45 4 0 5 0 8 0.6 9 0.15
s 1 0 0.5 3 0.35 4 0
s 2 0 0.3 3 0.55
s 3 0 0.55 2 0.35 4 0.05 5 1 6 0.3 7 0.45 9 0.9
s 4 5 1 6 0.25 7 0.55 9 0.95
s 5 1 0.55 3 0.1 5 0.5
s 6 1 0.5 3 0.1 5 0.62
s 7 1 0.45 3 0.1 5 0.75
s 8 29 0.7 34 0.2 37 0.55 40 0.7 44 0.55
s 9 0 0.6 5 0.85 7 0.5 9 0.9
m 1000 0.04 1050 0.1 1054 1 1109 0.65
volumes 0.362 0.362 0.362 0.9 0.751 0.362 0.362 0.362 0.718 0.752
kit bright-circuits "Bright analog-style kit: ringing oscillator hats, snappy claps and a clean punchy kick"

# dusty-crush
begin
s 0 0 0.32 3 0.5 4 0.45 9 0.5
s 1 0 0.3 4 0.5
s 2 0 0.36 4 0.4
s 3 2 0.35 4 0.6 5 0.3 6 0.8 9 0.35
s 4 4 0.6 5 0.3 6 0.8 9 0.3
s 5 7 0.12 8 0.3
s 6 7 0.12 8 0.3
s 7 7 0.12 8 0.3
s 8 7 0.12 8 0.3 31 0.45 34 0.35 37 0.25
s 9 0 0.5 9 0.3
m 1002 0.6 1052 0.5 1054 1 1102 0.55 1103 0.35 1106 0.35 1107 0.65 1109 0.2
volumes 0.079 0.079 0.069 0.871 0.923 0.067 0.067 0.062 0.408 1
kit dusty-crush "Lo-fi and crushed: dull tops, thick distortion and a boxy snare, as if off a worn tape"

# steel-grinder
begin
s 0 0 0.4 3 0.5 4 0.75 5 0.25 6 0.4 24 0.4
s 1 0 0.45 4 0.85 5 0.3
s 2 0 0.3 4 0.7
s 3 2 0.35 4 0.5 5 0.9 6 0.5 7 1
s 4 4 0.5 5 0.9 6 0.6 7 1
s 5 3 0.9 5 0.35 7 0.15 8 0.5
s 6 3 0.95 5 0.5 7 0.15 8 0.6
s 7 3 1 5 0.6 7 0.15 8 0.7
s 8 3 0.8 7 0.15 8 0.55 30 0.5 34 0.35
s 9 0 0.7 5 0.8 7 1
m 750 0.4 752 0.5 1000 0.1 1002 0.8 1003 0.4 1050 0.15 1052 0.7 1054 1 1104 0.35
volumes 0.09 0.09 0.09 0.85 0.75 0.134 0.153 0.15 0.678 0.689
kit steel-grinder "Industrial: distorted kicks, metallic clanging toms, a snare like a hammer on sheet metal"

# minimal-pulse
begin
s 0 0 0.3 1 0.15 2 0.25 3 0.6 8 0.3 9 0.1
s 1 0 0.27 3 0.65
s 2 0 0.34 3 0.5
s 3 0 0.4 2 0.12 4 0.3 5 0.6 6 0.4 9 0.8
s 4 0 0.45 2 0.1 4 0.3
s 5 1 0.4 5 0.3
s 6 1 0.4 5 0.4
s 7 1 0.4 5 0.5
s 8 1 0.2 30 0.1 34 0.05 40 0.6 44 0.9
s 9 0 0.6 5 0.8 6 0.2 7 0.3 9 0.9
m 800 0.35 801 0.375 1000 0.06 1001 0.05 1051 0.1 1054 1
volumes 0.216 0.216 0.216 1 0.802 0.177 0.216 0.216 0.409 0.582
kit minimal-pulse "Minimal techno: a round rolling kick, ticking hats, a thin clap and a soft ride"

# big-hall
begin
s 0 0 0.33 3 0.55
s 3 4 0.4
s 4 4 0.4
s 5 1 0.6
s 6 1 0.6
s 7 1 0.6
s 8 1 0.35 34 0.45
s 9 0 0.75
m 750 0.85 751 0.65 753 0.25 1000 0.35 1050 0.55 1054 1
volumes 0.266 0.266 0.266 0.851 0.807 0.236 0.266 0.266 0.644 1
kit big-hall "A kit in a big room: full kicks, toms and snare ringing out into a long, bright reverb"

# hand-drums
begin
kind 1 flex
kind 2 flex
kind 4 tom
kind 9 flex
s 0 0 0.25 1 0.18 3 0.35 8 0.2 9 0.1
s 1 5 0.3 6 0.35
s 2 5 0.2 6 0.6
s 3 0 0.45 2 0.3 4 0.9 5 0.1 6 1 9 0.55
s 4 1 0.35 3 0.6 5 0.75
s 5 1 0.45 3 0.3 5 0.3
s 6 1 0.4 3 0.3 5 0.45
s 7 1 0.35 3 0.3 5 0.6
s 8 1 0.3 5 0.7 30 0.1 34 0.4 44 0
s 9 5 0.15 6 0.8
m 750 0.3 1000 0.1 1050 0.2 1054 1
volumes 0.334 0.202 0.2 0.743 0.297 0.22 0.225 0.252 1 0.167
kit hand-drums "Percussion: tuned toms, wooden and skin-like flex drums, a shaker for hats"

# boom-bap
begin
s 0 0 0.3 1 0.15 3 0.55 4 0.2 9 0.6 10 0.6
s 1 0 0.26 9 0.5
s 2 0 0.35 3 0.45
s 3 2 0.3 4 0.5 5 0.4 6 0.7 9 0.5
s 4 4 0.5 6 0.7 9 0.45
s 5 1 0.45
s 6 1 0.45
s 7 1 0.45
s 8 1 0.4 3 0.3 5 0.4 31 0.5 34 0.4 44 0.15
s 9 0 0.55 9 0.55
m 1000 0.08 1002 0.5 1050 0.12 1052 0.35 1054 1 1106 0.45 1109 0.4
volumes 0.254 0.254 0.254 0.992 0.735 0.21 0.212 0.219 0.543 1
kit boom-bap "Hip-hop: a heavy thumping kick, a fat cracking snare and dusty hats, glued by the compressor"

# found-sounds
begin
kind 0 sample
kind 1 sample
kind 2 sample
kind 3 sample
kind 4 sample
kind 5 sample
kind 6 sample
kind 7 sample
kind 8 sample
kind 9 sample
sample 0 kick_5.wav
sample 1 kick_12.wav
sample 2 misc_3.wav
sample 3 hihat_2.wav
sample 4 hihat_4.wav
sample 5 misc_1.wav
sample 6 misc_5.wav
sample 7 snare_6.wav
sample 8 snare_2.wav
sample 9 hihat_5.wav
m 1000 0.08 1050 0.12 1052 0.05 1054 0.8 1055 0.1
volumes 0.34 0.233 0.479 1 0.672 0.822 0.537 0.74 0.982 0.544
kit found-sounds "Sample slots built from the embedded sounds: kicks, snares, hats and odd percussion"

# rolling-patterns
begin
s 0 0 0.36 3 0.45 8 0.5
s 3 2 0.3 4 0.35
s 4 4 0.35
s 8 1 0.3
m 1000 0.06 1050 0.15 1054 1
volumes 0.276 0.276 0.243 0.954 0.84 0.242 0.243 0.276 0.752 1
step 0 0 0 4 8 12
step 0 8 4 12
step 0 3 0 2 4 6 8 10 12 14
step 1 0 0 3 8 10
step 1 8 4 12
step 1 3 0 2 4 6 8 10 12 14
step 1 4 15
step 2 0 0 8
step 2 5 8 9
step 2 6 10 11
step 2 7 12 13 14
step 2 8 4 15
step 2 9 0
args+=(--sequencer 0)
kit rolling-patterns "Plays its own patterns: the notes C, C# and D start a steady beat, a busier beat and a tom fill on the step sequencer"

# dub-echo
begin
s 0 0 0.3 3 0.5 4 0.05
s 3 2 0.3 4 0.4 9 0.45
s 4 4 0.4
s 8 1 0.2 5 0.75 30 0.6 34 0.2 44 0.2
m 750 0.35 751 0.3 800 0.6 801 0.375 802 0.7 803 0.35 1000 0.08 1001 0.3 1050 0.18 1051 0.8 1054 1
volumes 0.27 0.27 0.27 0.907 0.805 0.27 0.27 0.27 0.821 1
kit dub-echo "Dub: a warm kick and rimshot snare thrown into a long tempo echo, with a spring-like reverb"
# END KITS

mv "$out/kits.txt.new" "$out/kits.txt"
echo "wrote $(wc -l < "$out/kits.txt") kits into $out"
