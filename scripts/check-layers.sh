#!/usr/bin/env bash
# Fails when a file includes a folder above its own. The folders layer one way,
# from the bottom up: core, dsp, samples, voices, engine, plugin, editor, tools.
# Tests and benchmarks may include anything.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(core dsp samples voices engine plugin editor tools)
rank() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}
status=0
for dir in "${layers[@]}"; do
  [ -d "$dir" ] || continue
  own=$(rank "$dir")
  while IFS=: read -r file line included; do
    target=${included%%/*}
    other=$(rank "$target")
    if [ "$other" -gt "$own" ]; then
      echo "$file:$line: includes $included, a folder above $dir/" >&2
      status=1
    fi
  done < <(grep -rnoE '#include "[a-z]+/[^"]+"' "$dir" --include='*.h' --include='*.cpp' | sed -E 's/#include "([^"]+)"/\1/')
done
if [ $status -eq 0 ]; then
  echo "check-layers: every include points down (${layers[*]})"
fi
exit $status
