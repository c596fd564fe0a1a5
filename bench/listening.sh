#!/usr/bin/env bash
# Listening for real, in a private virtual X server (Xvfb, 1280 x 1024, 24 bits) and against a
# private PulseAudio server with a null sink (never the machine's own sound): the viewer's window
# at its default size and tempo, driven in process by BUILD_DIR/bench/vokora-listen-bench (its
# head comment says how each figure is taken).
#
#   bench/listening.sh [--presses N] [--seconds S] [--cpu-seconds C] [--parts key,cursor,cpu]
#                      [--trace FILE]
#
#   key     Space to the first sample at the sink, median and worst of N presses (20).
#           Goal: at most 50 ms (the null sink's block is 20 ms).
#   cursor  the cursor's time against the sound's, at a click every 100 ms of an S-second
#           selection (60): the band (max - min of the difference) and its slope. Goal: a band
#           of at most 10 ms (a constant output latency is allowed).
#   cpu     the viewer's CPU time over C seconds (20) idle, then while playing. Goal: at most
#           5 % of one core beyond idle.
#
# Needs a build (scripts/build.sh) and Xvfb, pulseaudio and parec (scripts/install-deps.sh). Goals
# are reported as met or MISSED; the exit code is 1 when a measurement cannot be made.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
build=$(realpath -m "${BUILD_DIR:-build}")

case "${1:-}" in
  -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
esac

driver=$build/bench/vokora-listen-bench
require_built "$driver"
for tool in Xvfb pulseaudio parec pactl; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/listening.XXXXXX")
xvfb=
cleanup() {
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_xvfb "$work" || exit 1

mkdir -m 700 "$work/runtime"
machine_line
DISPLAY=$xvfb_display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime \
  NO_AT_BRIDGE=1 "$driver" "$@"
