#!/usr/bin/env bash
# Times `vokora-export stream` on the same generated audio as a 16-bit PCM WAV and as a FLAC
# file (and a 32-bit float WAV, for information), in the same run: 10 minutes of 44.1 kHz
# stereo. The FLAC's time includes its decoding. Each command runs RUNS times, alternating; the
# best wall time of each counts, and the ratio is FLAC / WAV (goal: at most 1.2). The FLAC's
# stream must be byte-identical to the WAV's.
#
#   bench/convert_formats.sh [--runs N] [--seconds S]
# BUILD_DIR (default build) holds the built programs; sox makes the FLAC and float files; the
# inputs go to a temporary directory (TMPDIR) that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
runs=5
seconds=600
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--seconds S]" >&2; exit 2 ;;
  esac
done
source bench/common.sh
require_built "$build/tools/vokora-export" "$build/bench/make-bench-wav"
require_sox_and_time

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

machine_line
"$build/bench/make-bench-wav" "$work/in.wav" 44100 2 "$seconds"
sox "$work/in.wav" "$work/in.flac"
sox "$work/in.wav" -e floating-point -b 32 "$work/float.wav"
printf 'inputs: WAV %d MB, FLAC %d MB, float WAV %d MB\n' $(( $(stat -c %s "$work/in.wav") >> 20 )) \
  $(( $(stat -c %s "$work/in.flac") >> 20 )) $(( $(stat -c %s "$work/float.wav") >> 20 ))

# measure INPUT OUT: prints "wall cpu" of one conversion.
measure() {
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$build/tools/vokora-export" stream "$1" "$2" \
    >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time"
}

: >"$work/wav" ; : >"$work/flac" ; : >"$work/float"
for _ in $(seq "$runs"); do
  measure "$work/in.wav" "$work/wav.stream" >>"$work/wav"
  measure "$work/in.flac" "$work/flac.stream" >>"$work/flac"
  measure "$work/float.wav" "$work/float.stream" >>"$work/float"
done
cmp -s "$work/wav.stream" "$work/flac.stream" ||
  { echo "THE FLAC'S STREAM DIFFERS FROM THE WAV'S" >&2; exit 1; }

read -r ww wc <<<"$(sort -n "$work/wav" | head -1)"
read -r fw fc <<<"$(sort -n "$work/flac" | head -1)"
read -r lw lc <<<"$(sort -n "$work/float" | head -1)"
echo "best of $runs runs each (wall time; cpu = user + sys of all threads):"
printf '%-10s %6.2f s (cpu %6.2f s)\n' "WAV" "$ww" "$wc"
printf '%-10s %6.2f s (cpu %6.2f s)  ratio %.2f  (the stream is byte-identical)\n' "FLAC" "$fw" "$fc" \
  "$(echo "$fw / $ww" | bc -l)"
printf '%-10s %6.2f s (cpu %6.2f s)  ratio %.2f\n' "float WAV" "$lw" "$lc" "$(echo "$lw / $ww" | bc -l)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
