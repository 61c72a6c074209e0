#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
#
#   scripts/test.sh             normal build in build/, warnings as errors
#   scripts/test.sh --sanitize  AddressSanitizer + UBSan build in build-sanitize/
#   scripts/test.sh [--sanitize] --repeat N [--load K] [-- CTEST_ARGS...]
#                               the flake hunt: the suite N times with K CPU
#                               hogs beside it, then per test how many runs
#                               failed; CTEST_ARGS (e.g. -R pattern) go to ctest
#
# Both are RelWithDebInfo (-O2 -g) builds with the tests; scripts/emulate.sh
# keeps its Release programs apart, in build-emulate/.
#
# On a fresh machine it installs the Debian packages the build needs when run
# as root, or names the missing ones.
set -euo pipefail
# A CDPATH of the caller must never choose the folder, and with it the
# scripts/install_deps.sh that runs as root.
unset CDPATH
here=$(dirname -- "$0")
[[ "$here" == /* ]] || here=./$here
cd -P -- "$here/.."

usage() {
  echo "usage: $0 [--sanitize] [--repeat N [--load K]] [-- CTEST_ARGS...]" >&2
  exit 2
}

sanitize=OFF
werror=ON
build_dir=build
repeat=""
load=0
ctest_args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --sanitize)
      sanitize=ON
      # Sanitizers raise the rate of false warnings (gcc's manual advises
      # against -Werror with them); the normal build keeps the sources
      # warning-free.
      werror=OFF
      build_dir=build-sanitize
      ;;
    --repeat)
      [[ $# -ge 2 && "$2" =~ ^[1-9][0-9]{0,3}$ ]] || usage
      repeat=$2
      shift
      ;;
    --load)
      [[ $# -ge 2 && "$2" =~ ^[0-9]{1,3}$ ]] || usage
      load=$2
      shift
      ;;
    --)
      shift
      ctest_args=("$@")
      break
      ;;
    *) usage ;;
  esac
  shift
done
[[ -n "$repeat" || "$load" -eq 0 ]] || usage

scripts/install_deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
# Every setting is given, so a tree configured by hand (or by an older
# emulate.sh, which built its Release programs here) is brought back to the
# settings CI tests with.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRESS_SANITIZE="$sanitize" \
  -DSTRESS_WERROR="$werror" -DSTRESS_BUILD_TESTS=ON -DSTRESS_BUILD_BENCH=OFF \
  -DSTRESS_BUILD_FUZZ=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
if [[ -z "$repeat" ]]; then
  ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "${ctest_args[@]}"
  exit
fi

# The hunt. The hogs are busy loops of their own, ended however the hunt
# ends (Ctrl-C included).
hogs=()
end_hogs() {
  ((${#hogs[@]} == 0)) || kill "${hogs[@]}" 2>/dev/null || true
  ((${#hogs[@]} == 0)) || wait "${hogs[@]}" 2>/dev/null || true
  hogs=()
}
trap end_hogs EXIT
trap 'end_hogs; exit 130' INT
trap 'end_hogs; exit 143' TERM
for ((i = 0; i < load; i++)); do
  yes >/dev/null &
  hogs+=($!)
done

declare -A failures=()
failed_list="$build_dir/Testing/Temporary/LastTestsFailed.log"
for ((run = 1; run <= repeat; run++)); do
  echo "=== run $run of $repeat ($load CPU hog(s) beside it) ==="
  rm -f -- "$failed_list"
  ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "${ctest_args[@]}" || true
  if [[ -f "$failed_list" ]]; then
    # Lines "NUMBER:NAME".
    while IFS= read -r line; do
      name=${line#*:}
      failures[$name]=$((${failures[$name]:-0} + 1))
    done <"$failed_list"
  fi
done
end_hogs

echo
echo "failed runs per test ($repeat run(s), $load CPU hog(s)):"
if ((${#failures[@]} == 0)); then
  echo "  none: every test passed every run"
  exit 0
fi
printf '  %-8s  %s\n' "failed" "test"
for name in "${!failures[@]}"; do
  printf '  %2d of %-2d  %s\n' "${failures[$name]}" "$repeat" "$name"
done | sort -k1,1nr -k4
exit 1
