# Shared by the benchmark scripts, sourced from the project's root with `build` set.

# Fails unless every TOOL is built.
require_built() {
  for tool in "$@"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (scripts/build.sh)" >&2; exit 1; }
  done
}

# Fails unless sox and /usr/bin/time are installed.
require_sox_and_time() {
  command -v sox >/dev/null || { echo "sox is not installed" >&2; exit 1; }
  [ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed" >&2; exit 1; }
}

# One line on the machine the figures come from.
machine_line() {
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
}

# Installs Debian's praat when missing (benchmarks only; not a build or test dependency).
require_praat() {
  command -v praat >/dev/null && return 0
  local sudo=
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "installing praat" >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends praat >&2 ||
    { $sudo apt-get update >&2 &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends praat >&2; }
}

# Starts a private X server in the background: Xvfb picks a free display itself and writes its
# number when it is ready. Its pid in $xvfb, its display in $xvfb_display; DIR keeps its log.
start_xvfb() {
  local dir=$1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do
    grep -q '^[0-9]' "$dir/display" 2>/dev/null && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$dir/xvfb.log" >&2; echo "Xvfb did not start" >&2; return 1; }
    sleep 0.1
  done
  grep -q '^[0-9]' "$dir/display" || { echo "Xvfb did not start within 10 s" >&2; return 1; }
  xvfb_display=":$(head -n 1 "$dir/display")"
}

# Ends the X server start_xvfb started, if any.
stop_xvfb() {
  if [ -n "${xvfb:-}" ]; then
    kill -TERM "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
}
