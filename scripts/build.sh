#!/usr/bin/env bash
# Configures and builds Vokora. BUILD_DIR (default build) picks the tree; arguments go to cmake.
#   scripts/build.sh                       # release build with debug info in build/
#   BUILD_DIR=build-asan scripts/build.sh -DVOKORA_SANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja "$@"
cmake --build "$dir"
