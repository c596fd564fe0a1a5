#!/usr/bin/env bash
# Installs what is missing, builds, and starts the viewer on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=build scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-example: no display found; starting the viewer on a virtual X server (xvfb-run)." >&2
  echo "run-example: stop it with Ctrl-C." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build/app/vokora examples/example.wav
fi
exec build/app/vokora examples/example.wav
