#!/usr/bin/env bash
# Launch to first picture: Vokora against Spek (a peer spectrogram program, Debian package
# spek), on generated 44.1 kHz 16-bit stereo inputs of 60 minutes, 10 minutes and 10 seconds,
# in a private virtual X server (Xvfb, 1280 x 1024, 24 bits; as root or not). Also Vokora's
# peak memory on the hour, and how fast it closes while the conversion is still running.
#
#   bench/first_view.sh [--runs N]      # N runs of each program on each input (default 5)
#
# Times run from the launch (a timestamp taken just before exec) to:
#   Vokora: the first finished view, the paint box's top row white across all 447 columns.
#     Also shown, as medians: the window mapped, the paint box first painted (face colour),
#     and its first computed column (a white pixel in its top row).
#   Spek: its first picture, the first spectrogram pixels drawn. Spek draws a white one-pixel
#     frame around its spectrogram area; the poller finds it in the window (left and right:
#     the first two columns white for 41 pixels around the middle row; top and bottom: the
#     ends of the left side's white run). Inside, the area is pure black until data arrives,
#     and every column Spek draws has coloured pixels at the input's tones, so the first
#     picture is the first poll that finds a pixel inside the frame that is not black.
# bench/first_view_poll.cpp polls the window's pixels every 2 ms (X shared memory), compiled
# into BUILD_DIR/bench/first-view-poll. The two programs alternate, after one untimed run of
# each on the 10 s input (disk and font caches).
#
# Every Vokora run ends with Ctrl+Q (xdotool) as soon as its view is finished; on the hour the
# conversion is still running then. Reported: the time from xdotool's return (the keys sent)
# to the process's exit; checked: exit code 0, nothing left in its working directory or its
# TMPDIR. Memory: one more run on the hour, left until its CPU use drops to nothing (the
# conversion is over); VmHWM from /proc/PID/status just before Ctrl+Q.
#
# Goals: ours / Spek on the hour at most 0.5; ours on the hour about the same as on 10 s (at
# most 1.25 times); closing within 100 ms; peak memory under 50 MB. Timing goals are reported
# as met or missed; the exit code is 1 when a check fails (memory, exit code, a file left
# behind) or something does not happen in time.
#
# Needs a build (scripts/build.sh), Xvfb and xdotool (scripts/install-deps.sh) and g++; installs
# with apt-get when missing: spek, and libx11-dev and libxext-dev for the poller. BUILD_DIR
# (default build) holds the built programs. The inputs (the hour: 635 MB) and all the runs'
# files go to a temporary directory in TMPDIR, removed with every child process on any exit.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
build=$(realpath -m "${BUILD_DIR:-build}")
runs=5

usage() {
  echo "usage: $0 [--runs N]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --runs)
      if [ $# -lt 2 ] || ! [[ $2 =~ ^[1-9][0-9]*$ ]]; then usage; fi
      runs=$2
      shift 2
      ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) usage ;;
  esac
done

die() {
  echo "first_view: $*" >&2
  exit 1
}

# --- tools -------------------------------------------------------------------------------------

viewer=$build/app/vokora
for tool in "$viewer" "$build/bench/make-long-wav"; do
  [ -x "$tool" ] || die "missing $tool: build first (scripts/build.sh)"
done
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || die "$tool is missing: run scripts/install-deps.sh"
done
command -v g++ >/dev/null || die "g++ is missing: run scripts/install-deps.sh"
[ "${BASH_VERSINFO[0]}${BASH_VERSINFO[1]}" -ge 51 ] || die "needs bash 5.1 or newer"

missing=()
command -v spek >/dev/null || missing+=(spek)
[ -f /usr/include/X11/Xlib.h ] || missing+=(libx11-dev)
[ -f /usr/include/X11/extensions/XShm.h ] || missing+=(libxext-dev)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || die "please install ${missing[*]} (apt-get, as root)"
    sudo=sudo
  fi
  echo "first_view: installing ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

poll=$build/bench/first-view-poll
if [ ! -x "$poll" ] || [ bench/first_view_poll.cpp -nt "$poll" ]; then
  mkdir -p "$build/bench"
  g++ -O2 -std=c++20 -Wall -o "$poll" bench/first_view_poll.cpp -lXext -lX11 ||
    die "cannot compile the poller (bench/first_view_poll.cpp)"
fi

# --- the work directory, the X server, cleanup --------------------------------------------------

work=$(mktemp -d "${TMPDIR:-/tmp}/first-view.XXXXXX")
pid=   # the program running now
timer= # the sleep bounding a wait
xvfb=
cleanup() {
  local p
  for p in $pid $timer; do
    kill -KILL "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$work/in" "$work/cwd" "$work/tmp" "$work/spek" "$work/runtime"
chmod 700 "$work/runtime"

start_xvfb "$work" || die "no X server"
DISPLAY=$xvfb_display
export DISPLAY

# Both programs: nothing written to the user's home, no accessibility bus to wait for. The
# viewer's stream goes to its working directory, else to TMPDIR: both are checked after it.
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/spek NO_AT_BRIDGE=1
export TMPDIR=$work/tmp

# --- processes ------------------------------------------------------------------------------------

# launch DIR COMMAND...: COMMAND in the background in DIR; its launch time, taken just before
# exec, goes to $work/t0 (seconds since the epoch). Sets pid.
launch() {
  local dir=$1
  shift
  rm -f "$work/t0"
  (cd "$dir" && printf '%s\n' "$EPOCHREALTIME" >"$work/t0" && exec "$@") >"$work/program.log" 2>&1 &
  pid=$!
}

# wait_exit SECONDS: waits for $pid to end, at most SECONDS; sets status and exit_time and
# clears pid. Returns 1 (pid still running) on the timeout.
wait_exit() {
  local ended=
  sleep "$1" &
  timer=$!
  status=0
  wait -n -p ended "$pid" "$timer" || status=$?
  exit_time=$EPOCHREALTIME
  if [ "$ended" != "$pid" ]; then
    timer=
    return 1
  fi
  kill "$timer" 2>/dev/null || true
  wait "$timer" 2>/dev/null || true
  timer=''
  pid=''
}

# stop: SIGTERM to $pid, SIGKILL after 5 s.
stop() {
  kill -TERM "$pid" 2>/dev/null || true
  if ! wait_exit 5; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
  fi
}

# The viewer's stream (no name: a deleted file among its descriptors), in bytes.
stream_bytes() {
  local fd
  for fd in /proc/"$pid"/fd/*; do
    case "$(readlink "$fd" 2>/dev/null)" in
      "$work"/cwd/*" (deleted)" | "$work"/tmp/*" (deleted)")
        stat -L -c %s "$fd" 2>/dev/null && return ;;
    esac
  done
  echo 0
}

# CPU time (user + system) of $pid in clock ticks.
cpu_ticks() {
  local stat fields
  read -r stat <"/proc/$pid/stat"
  read -r -a fields <<<"${stat##*) }"
  echo $((fields[11] + fields[12]))
}

# field NAME LINE: the value of NAME=VALUE in a poller's line.
field() {
  [[ " $2 " =~ \ $1=([^ ]+)\  ]] && echo "${BASH_REMATCH[1]}"
}

ms_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) * 1000 }'; }

failures=()
check() { # check MESSAGE COMMAND...: MESSAGE is a failure unless COMMAND succeeds
  local message=$1
  shift
  "$@" || failures+=("$message")
}

# poll MODE CAPTION: the poller's line for the program just launched; dies when the program
# ends or shows no finished picture within 60 s.
poll() {
  local line code=0
  line=$("$poll" "$1" "$2" "@$work/t0" 60000 "$pid") || code=$?
  case $code in
    0) echo "$line"; return ;;
    3) echo "first_view: $1 on ${2}: no finished picture within 60 s ($line)" >&2 ;;
    4) echo "first_view: $1 on $2 ended before its picture was finished ($line)" >&2 ;;
    *) echo "first_view: the poller failed" >&2 ;;
  esac
  sed 's/^/  | /' "$work/program.log" >&2
  exit 1
}

# close_vokora WINDOW: focus, Ctrl+Q, then the viewer must end with code 0 within 10 s leaving
# no file. Sets key_ms (xdotool's own time) and close_ms (from xdotool's return to the exit).
close_vokora() {
  timeout 10 xdotool windowfocus --sync "$1" || die "cannot focus the viewer's window"
  local t1 t2
  t1=$EPOCHREALTIME
  xdotool key --delay 0 ctrl+q
  t2=$EPOCHREALTIME
  wait_exit 10 || die "the viewer still runs 10 s after Ctrl+Q"
  key_ms=$(ms_between "$t1" "$t2")
  close_ms=$(ms_between "$t2" "$exit_time")
  check "the viewer's exit code was $status after Ctrl+Q" [ "$status" = 0 ]
  local left
  left=$(find "$work/cwd" "$work/tmp" -mindepth 1 -print -quit)
  check "the viewer left $left" [ -z "$left" ]
  rm -rf "${work:?}"/cwd/* "${work:?}"/cwd/.[!.]* "${work:?}"/tmp/* "${work:?}"/tmp/.[!.]*
}

# --- samples ----------------------------------------------------------------------------------------

declare -A samples # "PROGRAM INPUT STAGE" -> space-separated milliseconds
add() { samples["$1"]+="$2 "; }

run_vokora() { # run_vokora INPUT-NAME [record]
  local input=$work/in/$1.wav line stage stream
  launch "$work/cwd" "$viewer" "$input"
  line=$(poll vokora "$input")
  stream=$(stream_bytes)
  close_vokora "$(field window "$line")"
  [ "${2:-}" = record ] || return 0
  for stage in mapped painted first 'done'; do add "vokora $1 $stage" "$(field "$stage" "$line")"; done
  add "vokora $1 key" "$key_ms"
  add "vokora $1 close" "$close_ms"
  add "vokora $1 stream" "$(awk -v b="$stream" 'BEGIN { printf "%.1f", b / 1e6 }')"
}

run_spek() { # run_spek INPUT-NAME [record]
  local line stage
  launch "$work/spek" spek "$work/in/$1.wav"
  line=$(poll spek "Spek - $1.wav")
  stop
  [ "${2:-}" = record ] || return 0
  for stage in mapped painted picture; do add "spek $1 $stage" "$(field "$stage" "$line")"; done
}

# stats "VALUE...": "median min max" of space-separated numbers.
stats() {
  tr -s ' ' '\n' <<<"$1" | grep . | sort -g | awk '
    { v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%.0f %.0f %.0f\n", m, v[1], v[NR] }'
}
median() { stats "$1" | cut -d' ' -f1; }

# --- the runs --------------------------------------------------------------------------------------

machine_line
echo "display $DISPLAY, inputs in $work/in (44.1 kHz 16-bit stereo)"
declare -A seconds=([60min]=3600 [10min]=600 [10s]=10)
declare -A label=([60min]="60 min" [10min]="10 min" [10s]="10 s")
inputs=(60min 10min 10s)
for name in "${inputs[@]}"; do
  "$build/bench/make-long-wav" "$work/in/$name.wav" 44100 2 "${seconds[$name]}" >/dev/null
done

run_vokora 10s
run_spek 10s
for name in "${inputs[@]}"; do
  for i in $(seq "$runs"); do
    echo "  ${label[$name]}, run $i of $runs" >&2
    run_vokora "$name" record
    sleep 0.3
    run_spek "$name" record
    sleep 0.3
  done
done

# Memory: the hour, until the conversion is over (under 0.05 s of CPU in each of two seconds).
echo "  60 min, peak memory: waiting for the conversion to end" >&2
launch "$work/cwd" "$viewer" "$work/in/60min.wav"
line=$(poll vokora "$work/in/60min.wav")
tick=$(getconf CLK_TCK)
before=$(cpu_ticks) quiet=0 waited=0
while [ "$quiet" -lt 2 ]; do
  sleep 1
  waited=$((waited + 1))
  [ -d "/proc/$pid" ] || die "the viewer ended during the conversion"
  [ "$waited" -lt 900 ] || die "the viewer is still busy after 900 s"
  now=$(cpu_ticks)
  if [ $((now - before)) -le $((tick / 20)) ]; then quiet=$((quiet + 1)); else quiet=0; fi
  before=$now
done
hwm_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
full_stream=$(stream_bytes)
close_vokora "$(field window "$line")"
check "peak memory $((hwm_kb / 1024)) MB is not under 50 MB" [ "$hwm_kb" -lt $((50 * 1024)) ]

# --- report -------------------------------------------------------------------------------------------

verdict() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v <= goal ? "met" : "MISSED") }'; }
range() { read -r m lo hi < <(stats "$1") && printf '%s [%s .. %s]' "$m" "$lo" "$hi"; }

echo
echo "First picture, ms from the launch: median [min .. max] of $runs runs"
printf '  %-7s %-7s %-24s %s\n' input program "first picture" "stages (medians)"
for name in "${inputs[@]}"; do
  printf '  %-7s %-7s %-24s mapped %s, painted %s, first column %s\n' "${label[$name]}" vokora \
    "$(range "${samples[vokora $name done]}")" "$(median "${samples[vokora $name mapped]}")" \
    "$(median "${samples[vokora $name painted]}")" "$(median "${samples[vokora $name first]}")"
  printf '  %-7s %-7s %-24s mapped %s, frame painted %s\n' "${label[$name]}" spek \
    "$(range "${samples[spek $name picture]}")" "$(median "${samples[spek $name mapped]}")" \
    "$(median "${samples[spek $name painted]}")"
done
ours60="$(median "${samples[vokora 60min done]}")"
ours10s="$(median "${samples[vokora 10s done]}")"
spek60="$(median "${samples[spek 60min picture]}")"
ratio=$(awk -v a="$ours60" -v b="$spek60" 'BEGIN { printf "%.2f", a / b }')
growth=$(awk -v a="$ours60" -v b="$ours10s" 'BEGIN { printf "%.2f", a / b }')
echo "ours / Spek on 60 min: $ratio (goal: at most 0.5): $(verdict "$ratio" 0.5)"
echo "ours on 60 min / ours on 10 s: $growth (goal: about the same, at most 1.25): $(verdict "$growth" 1.25)"
close="$(median "${samples[vokora 60min close]}")"
echo "Ctrl+Q during the conversion (60 min): exit $(range "${samples[vokora 60min close]}") ms" \
  "after xdotool returned (goal: 100 ms): $(verdict "$close" 100)"
echo "  xdotool itself took $(range "${samples[vokora 60min key]}") ms;" \
  "stream written at Ctrl+Q $(range "${samples[vokora 60min stream]}") MB of" \
  "$(awk -v b="$full_stream" 'BEGIN { printf "%.0f", b / 1e6 }') MB"
printf 'peak memory (VmHWM) on 60 min, conversion over after about %d s: %.1f MB (goal: under 50 MB)\n' \
  "$waited" "$(awk -v k="$hwm_kb" 'BEGIN { print k / 1024 }')"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ ${#failures[@]} -gt 0 ]; then
  printf 'FAIL: %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "checks: exit code 0 and nothing left after every Ctrl+Q, peak memory under 50 MB: ok"
