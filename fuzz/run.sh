#!/usr/bin/env bash
# Builds the conversion fuzzer with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs it for SECONDS (default 120) from a freshly written seed corpus. Fails on
# any finding; the input that caused it is left in build-fuzz/findings/.
#   fuzz/run.sh [SECONDS] [extra libFuzzer options...]
# BUILD_DIR overrides build-fuzz. The corpus grows in BUILD_DIR/corpus across runs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
shift || true
dir=${BUILD_DIR:-build-fuzz}
scripts/install-deps.sh

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVOKORA_FUZZ=ON -DVOKORA_CORE_ONLY=ON -DVOKORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir"

mkdir -p "$dir/corpus" "$dir/findings"
"$dir/fuzz/make-fuzz-seeds" "$dir/seeds"

# A smaller quarantine than the default keeps the resident size of a long run low.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# -max_len: a few thousand bytes reach every header shape and a few thousand frames; the literal
# conversion (the reference) stays fast on them. -timeout: seconds for one input.
"$dir/fuzz/vokora-convert-fuzz" "$dir/corpus" "$dir/seeds" \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$dir/findings/" -print_final_stats=1 "$@"
