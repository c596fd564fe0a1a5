#!/usr/bin/env bash
# The viewer in a real X window (run under xvfb-run): it starts on the example, shows the path
# as its caption, its picture area holds a spectrogram (not a blank area), and Ctrl+Q ends the
# process with exit code 0 and no temporary file left.
#   real_window_smoke.sh VIEWER EXAMPLE.wav OUTPUT_DIR
set -euo pipefail
viewer=$1 example=$2 out=$3
work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "real_window_smoke: $*" >&2; exit 1; }

cd "$work"
"$viewer" "$example" &
pid=$!

wid=
for _ in $(seq 150); do
  wid=$(xdotool search --onlyvisible --name "^${example}\$" 2>/dev/null | head -n 1 || true)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "no window captioned $example appeared"
[ "$(xdotool getwindowname "$wid")" = "$example" ] || fail "wrong caption"
sleep 0.5  # let the first paint land

eval "$(xdotool getwindowgeometry --shell "$wid")"  # X, Y, WIDTH, HEIGHT of the client area
import -window root "$out/real_window.png"
# The picture area sits at 37,23 in the client area and is 447 x 383 at the design size.
spread=$(convert "$out/real_window.png" -crop "447x383+$((X + 37))+$((Y + 23))" +repage \
           -colorspace Gray -format '%[fx:standard_deviation]' info:)
awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }' || fail "picture area is blank (spread $spread)"

xdotool windowfocus --sync "$wid"
xdotool key ctrl+q
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status after closing"
leftover=$(ls TMP?????? 2>/dev/null || true)
[ -z "$leftover" ] || fail "temporary file left behind: $leftover"
echo "real_window_smoke: ok (spread $spread)"
