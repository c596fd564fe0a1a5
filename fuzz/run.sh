#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz/ and runs each for SECONDS (default 120) from a freshly written seed corpus, one
# after the other: the conversion of WAV bytes, then sound files that libsndfile decodes. Fails
# on any finding; the input that caused it is left in build-fuzz/findings/.
#   fuzz/run.sh [SECONDS] [extra libFuzzer options...]
# BUILD_DIR overrides build-fuzz; FUZZ_TARGETS ("convert sound" by default) picks the targets.
# Each corpus grows in BUILD_DIR/corpus/TARGET across runs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
shift || true
dir=${BUILD_DIR:-build-fuzz}
targets=${FUZZ_TARGETS:-convert sound}
scripts/install-deps.sh

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVOKORA_FUZZ=ON -DVOKORA_CORE_ONLY=ON -DVOKORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir"

mkdir -p "$dir/findings"
"$dir/fuzz/make-fuzz-seeds" "$dir/seeds/convert"
"$dir/fuzz/make-sound-seeds" "$dir/seeds/sound"

# A smaller quarantine than the default keeps the resident size of a long run low.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks inside the system's libraries (libsndfile's damaged Ogg Vorbis) are not findings.
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
for target in $targets; do
  case "$target" in
    # -max_len: a few thousand bytes reach every header shape and a few thousand frames; the
    # literal conversion (the reference) stays fast on them.
    convert) program=vokora-convert-fuzz max_len=4096 ;;
    # Ogg Vorbis headers alone take about 4 KB.
    sound) program=vokora-sound-file-fuzz max_len=16384 ;;
    *) echo "fuzz/run.sh: unknown target $target" >&2; exit 2 ;;
  esac
  mkdir -p "$dir/corpus/$target"
  echo "fuzz/run.sh: $program for $seconds s" >&2
  # -timeout: seconds for one input.
  "$dir/fuzz/$program" "$dir/corpus/$target" "$dir/seeds/$target" \
    -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/findings/$target-" -print_final_stats=1 "$@"
done
