#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
#
#   scripts/fuzz.sh [seconds per target]   (default 60)
#   FUZZ_SEED=N scripts/fuzz.sh ...        repeatable mutations (CI)
#
# Each target starts from its committed seeds (fuzz/corpus/<target>) plus
# what earlier runs found (build-fuzz/corpus/<target>, kept between runs).
# A finding stops that target and leaves the input in build-fuzz/findings/;
# the script then exits nonzero after the other targets have run. Reproduce
# with: build-fuzz/fuzz/<target> build-fuzz/findings/<file>
set -euo pipefail
# A CDPATH of the caller must never choose the folder, and with it the
# scripts/install_deps.sh that runs as root.
unset CDPATH
here=$(dirname -- "$0")
[[ "$here" == /* ]] || here=./$here
cd -P -- "$here/.."

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || (( seconds < 1 )); then
  echo "usage: $0 [seconds per target]" >&2
  exit 1
fi
build_dir=build-fuzz
if ! command -v clang++ >/dev/null; then
  scripts/install_deps.sh clang ||
    { echo "fuzzing needs clang's libFuzzer: install the Debian package clang" >&2; exit 1; }
fi
targets=(block_reader_m_fuzz block_reader_t_fuzz line_value_fuzz file_date_fuzz file_list_fuzz
         service_record_fuzz view_params_fuzz)

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DSTRESS_BUILD_FUZZ=ON -DSTRESS_BUILD_TESTS=OFF \
  >/dev/null
cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)" --target fuzz_targets

mkdir -p "$build_dir/findings"
# A small quarantine keeps freed memory in reuse: the service target builds
# 44 calculators per input, and fresh pages for each cost 4 times the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=8:max_malloc_fill_size=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for target in "${targets[@]}"; do
  corpus="$build_dir/corpus/$target"
  log="$build_dir/findings/$target.log"
  mkdir -p "$corpus"
  status=0
  "$build_dir/fuzz/$target" "$corpus" "fuzz/corpus/$target" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 ${FUZZ_SEED:+-seed=$FUZZ_SEED} \
    -artifact_prefix="$build_dir/findings/$target-" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
  if (( status != 0 )); then
    failed+=("$target")
    echo "$target: FINDING after ${runs:-?} runs, see $log"
  else
    echo "$target: ${runs:-?} runs in ${took:-?} s, no finding"
  fi
done
if (( ${#failed[@]} > 0 )); then
  echo "findings in: ${failed[*]}"
  exit 1
fi
