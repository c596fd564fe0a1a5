#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh             # the normal build in build/
#   scripts/test.sh --sanitize  # AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

if [ "${1:-}" = "--sanitize" ]; then
  export BUILD_DIR=build-asan
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
  scripts/build.sh -DCMAKE_BUILD_TYPE=Debug -DVOKORA_SANITIZE=ON -DVOKORA_BUILD_BENCH=OFF
else
  export BUILD_DIR=build
  scripts/build.sh
fi
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
