#!/usr/bin/env bash
# A real host's save and reopen: in Ardour (headless, Debian's ardour7-lua), the
# kick's "1.kick start pitch" is set to 1.0, a kick is exported, the session is
# saved, reopened in a fresh Ardour and exported again, for the VST3 and the LV2.
# Both exports must start near 2500 Hz (the default would start far lower) and
# be the same. Uses the shared ardour-render tool; without it, says so and passes.
#   scripts/host-roundtrip.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
tool=""
for dir in ../shared/tools/ardour-render /work/shared/tools/ardour-render; do
  [ -f "$dir/ardour_render.py" ] && { tool=$(cd "$dir" && pwd); break; }
done
if [ -z "$tool" ] || ! command -v ardour7-lua > /dev/null; then
  echo "host-roundtrip: the ardour-render tool or ardour7-lua is missing; not run"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/kick.mid" <<'PY'
import struct, sys
track = bytes([0x00, 0xFF, 0x51, 0x03]) + (600000).to_bytes(3, "big")
track += bytes([0x00, 0x99, 48, 110, 0x83, 0x60, 0x89, 48, 0, 0x00, 0xFF, 0x2F, 0x00])
open(sys.argv[1], "wb").write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track)
PY
artefacts="$build/VemoMavik2_artefacts/Release"
export LV2_PATH="$artefacts/LV2:${LV2_PATH:-/usr/lib/lv2}"
for format in vst3 lv2; do
  if [ "$format" = vst3 ]; then plugin=(--vst3 "$artefacts/VST3/VemoMavik2.vst3"); else plugin=(--lv2 https://vemoaudio.com/plugins/VemoMavik2); fi
  python3 "$tool/ardour_render.py" "${plugin[@]}" --midi "$work/kick.mid" --out "$work/$format.wav" --tail 1 \
    --set-param 0=1.0 --reload-check --reload-tolerance 0.05 > "$work/$format.log" 2>&1 \
    || { cat "$work/$format.log"; exit 1; }
  python3 - "$format" "$work/$format.wav" "$work/$format.reload.wav" <<'PY'
import struct, sys, wave
def start_hz(path):
    w = wave.open(path)
    width, channels, rate = w.getsampwidth(), w.getnchannels(), w.getframerate()
    raw = w.readframes(w.getnframes())
    if width == 3:
        values = [int.from_bytes(raw[i:i + 3], "little", signed=True) for i in range(0, len(raw), 3)]
    else:
        values = struct.unpack("<%d%s" % (len(raw) // width, {2: "h", 4: "i"}[width]), raw)
    x = values[0::channels]
    peak = max(abs(v) for v in x)
    first = next(i for i, v in enumerate(x) if abs(v) > 1e-3 * peak)
    seg = x[first:first + int(rate * 0.004)]
    crossings = [i for i in range(1, len(seg)) if (seg[i - 1] < 0) != (seg[i] < 0)]
    return (len(crossings) - 1) / 2 / ((crossings[-1] - crossings[0]) / rate)
first, reloaded = start_hz(sys.argv[2]), start_hz(sys.argv[3])
print("host-roundtrip: %s starts at %.0f Hz, %.0f Hz after the reload" % (sys.argv[1], first, reloaded))
sys.exit(0 if all(1800 < f < 3200 for f in (first, reloaded)) else 1)
PY
done
