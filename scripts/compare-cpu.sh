#!/usr/bin/env bash
# What a session pays for the plug-in, side by side with two drum plug-ins from
# Debian (drumkv1, a sampler, and avldrums' Black Pearl kit) on the reference groove,
# played through the shared lv2render host:
#   scripts/compare-cpu.sh [RUNS] [TOOLS_DIR]
# For each of 44.1 and 48 kHz, RUNS times in turn: our groove, drumkv1's, avldrums',
# and our idle kit (30 s with no notes). Then the resident memory an extra instance
# adds (the Instantiation benchmark) and, where Xvfb is installed, the share of a core
# an open, untouched editor takes over 30 s. Prints medians and ratios; ratios taken
# in one run hold across machines, absolute times do not.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
tools=$(cd "${2:-../shared/tools/lv2render}" && pwd)
needed=(build-essential pkg-config liblilv-dev lv2-dev lilv-utils drumkv1-lv2 avldrums.lv2 avldrums.lv2-soundfont time)
missing=()
for p in "${needed[@]}"; do dpkg -s "$p" > /dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi
bash scripts/build.sh > /dev/null
build=$PWD/build

work=$(mktemp -d /tmp/mavik-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$tools"/*.c "$tools"/*.py "$tools"/Makefile "$work"/
make -s -C "$work" lv2render grooves > /dev/null 2>&1
lv2=$(find "$build" -type d -name '*.lv2' | head -1)
[ -n "$lv2" ] || { echo "no LV2 bundle under $build" >&2; exit 1; }
# A copy, as an installed bundle is: the file the linker has just written maps into
# memory in larger pieces, which adds several MB to the process's peak for no use.
mkdir -p "$work/lv2"
cp -r "$lv2" "$work/lv2/"
export LV2_PATH=$work/lv2:/usr/lib/lv2
ours=$(lv2ls | grep -i mavik | head -1)
drumkv1=http://drumkv1.sourceforge.net/lv2
avl='http://gareus.org/oss/lv2/avldrums#BlackPearl'
python3 "$work/make_kits.py" "$work/kits" > /dev/null
python3 - "$work/empty.mid" << 'PY'
import struct, sys
t = b'\x00\xff\x2f\x00'
open(sys.argv[1], 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' + struct.pack('>I', len(t)) + t)
PY

# One line per render: the host's figures and the process's peak resident memory.
run() {
  local label=$1
  shift
  local line
  line=$(/usr/bin/time -f 'peak_kib=%M' -o "$work/time.txt" "$work/lv2render" --block 256 "$@" 2> /dev/null \
    | tr ' ' '\n' | grep -E '^(realtime_factor|instantiate_seconds|worst_block_ms|run_cpu_seconds|audio_seconds)=' | tr '\n' ' ')
  echo "$label $line $(cat "$work/time.txt")"
}
for rate in 44100 48000; do
  for _ in $(seq "$runs"); do
    run "ours@$rate" --rate "$rate" --repeat 2 "$ours" "$work/groove-own.mid"
    run "drumkv1@$rate" --rate "$rate" --repeat 2 --state-file "$work/kits/drumkv1.ttl" "$drumkv1" "$work/groove.mid"
    run "avldrums@$rate" --rate "$rate" --repeat 2 "$avl" "$work/groove.mid"
    run "idle@$rate" --rate "$rate" --seconds 30 "$ours" "$work/empty.mid"
  done
done > "$work/r.txt"

# The resident memory one more instance adds, as a host holding several sees it.
"$build/bench/mavik_bench" --benchmark_filter='^Instantiation/' --benchmark_repetitions="$runs" \
  --benchmark_format=json 2> /dev/null > "$work/instance.json" || true

# An open editor nobody touches, in a window of its own under a virtual display.
# (JUCE's windows on Linux wake at the display's refresh rate, 100 Hz where Xvfb
# gives none, whatever the editor does; a real display is usually 60 Hz.)
editorIdle=""
if command -v Xvfb > /dev/null && [ -x "$build/tools/mavik-uihost" ]; then
  Xvfb :71 -screen 0 1280x800x24 > /dev/null 2>&1 &
  xvfb=$!
  sleep 1
  # The host reads commands until its input closes: a pipe held open meanwhile.
  mkfifo "$work/commands"
  DISPLAY=:71 "$build/tools/mavik-uihost" < "$work/commands" > /dev/null 2>&1 &
  host=$!
  exec 3> "$work/commands"
  sleep 6 # settled: the window is up, the page built, its greeting faded
  ticks() { awk '{ print $14 + $15 }' "/proc/$host/stat"; }
  before=$(ticks)
  sleep 30
  after=$(ticks)
  editorIdle=$(python3 -c "print('%.2f' % (100.0 * ($after - $before) / $(getconf CLK_TCK) / 30.0))")
  echo quit >&3
  exec 3>&-
  sleep 1
  kill "$host" "$xvfb" 2> /dev/null || true
  wait 2> /dev/null || true
fi

python3 - "$work/r.txt" "$work/instance.json" "$editorIdle" << 'PY'
import json, statistics, sys
rows = {}
for line in open(sys.argv[1]):
    k, *kv = line.split()
    rows.setdefault(k, []).append(dict(x.split('=') for x in kv))
m = lambda k, f: statistics.median(float(d[f]) for d in rows[k])
for rate in ('44100', '48000'):
    g, d, a, i = (m(k + '@' + rate, 'realtime_factor') for k in ('ours', 'drumkv1', 'avldrums', 'idle'))
    print('%s Hz, CPU per audio second: groove %.5f, drumkv1 %.5f, avldrums %.5f, idle kit %.5f'
          % (rate, g, d, a, i))
    print('  ratios: groove/drumkv1 %.2f, groove/avldrums %.2f, idle/drumkv1 groove %.3f'
          % (g / d, g / a, i / d))
    # The three grooves of a run play one after another, so a host whose load drifts
    # over minutes moves each run's three alike: the median of each run's own ratio
    # is the steadier figure there.
    per = lambda k: statistics.median(float(o['realtime_factor']) / float(p['realtime_factor'])
                                      for o, p in zip(rows['ours@' + rate], rows[k + '@' + rate]))
    print('  each run\'s own ratio, median: groove/drumkv1 %.2f, groove/avldrums %.2f' % (per('drumkv1'), per('avldrums')))
    worst = m('ours@' + rate, 'worst_block_ms')
    mean = 1e3 * m('ours@' + rate, 'run_cpu_seconds') / (m('ours@' + rate, 'audio_seconds') * float(rate) / 256)
    print('  worst block %.3f ms, %.1fx our mean block (drumkv1 %.3f ms, avldrums %.3f ms)'
          % (worst, worst / mean, m('drumkv1@' + rate, 'worst_block_ms'), m('avldrums@' + rate, 'worst_block_ms')))
r = '44100'
inst = {k: 1e3 * m(k + '@' + r, 'instantiate_seconds') for k in ('ours', 'drumkv1', 'avldrums')}
print('instantiate: %.1f ms, drumkv1 %.1f ms, avldrums %.1f ms; ratio to drumkv1 %.2f'
      % (inst['ours'], inst['drumkv1'], inst['avldrums'], inst['ours'] / inst['drumkv1']))
peak = {k: m(k + '@' + r, 'peak_kib') / 1024 for k in ('ours', 'drumkv1', 'avldrums')}
print('process peak memory, one instance: %.1f MB, drumkv1 %.1f MB, avldrums %.1f MB'
      % (peak['ours'], peak['drumkv1'], peak['avldrums']))
try:
    growth = [b['settled_extra_instance_MiB'] for b in json.load(open(sys.argv[2]))['benchmarks']
              if b.get('run_type') == 'iteration']
    print('an extra instance adds %.1f MB once settled (median of %d)' % (statistics.median(growth), len(growth)))
except Exception:
    print('an extra instance: the Instantiation benchmark did not run (build/bench/mavik_bench)')
if sys.argv[3]:
    print('open editor, untouched, over 30 s: %s %% of one core' % sys.argv[3])
PY
