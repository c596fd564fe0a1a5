#!/usr/bin/env bash
# Peak resident size of `vokora-export stream` converting 44.1 kHz 16-bit stereo of each given
# length (default: 1 and 60 minutes), and an hour at the lowest rate, 100 Hz mono (720 KB, whose
# every frame gives 480 stream samples), measured with /usr/bin/time -v. The inputs are
# generated into a temporary directory (TMPDIR; the hour at 44.1 kHz takes 635 MB, its stream
# 346 MB) and removed. Fails when any input needs more than 50 MB, or the longest 44.1 kHz one
# more than 5 MB above the shortest: the conversion streams, so its memory must not grow with
# the input.
#   bench/peak_memory.sh [MINUTES...]
# BUILD_DIR (default build) holds the built programs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
minutes=("$@")
[ ${#minutes[@]} -gt 0 ] || minutes=(1 60)
source bench/common.sh
require_built "$build/tools/vokora-export" "$build/bench/make-long-wav"
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed (package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "vokora-export stream, 44.1 kHz 16-bit stereo:"
first= last=
for m in "${minutes[@]}"; do
  "$build/bench/make-long-wav" "$work/in.wav" 44100 2 $((m * 60))
  /usr/bin/time -v -o "$work/time" "$build/tools/vokora-export" stream "$work/in.wav" "$work/out.stream"
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time")
  printf '  %4d min: peak %6.1f MB (wall %s)\n' "$m" "$(echo "$kb / 1024" | bc -l)" "$wall"
  rm -f "$work/in.wav" "$work/out.stream"
  [ -n "$first" ] || first=$kb
  last=$kb
done
"$build/bench/make-long-wav" "$work/in.wav" 100 1 3600
/usr/bin/time -v -o "$work/time" "$build/tools/vokora-export" stream "$work/in.wav" "$work/out.stream"
low=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
printf '  100 Hz mono, 60 min: peak %6.1f MB\n' "$(echo "$low / 1024" | bc -l)"
rm -f "$work/in.wav" "$work/out.stream"
if [ "$last" -gt $((50 * 1024)) ] || [ "$low" -gt $((50 * 1024)) ]; then
  echo "FAIL: an input needs more than 50 MB" >&2
  exit 1
fi
if [ "$last" -gt $((first + 5 * 1024)) ]; then
  echo "FAIL: peak memory grows with the input's length" >&2
  exit 1
fi
echo "ok: at most 50 MB, and no growth with the length"
