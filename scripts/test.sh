#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
#
#   scripts/test.sh             normal build in build/, warnings as errors
#   scripts/test.sh --sanitize  AddressSanitizer + UBSan build in build-sanitize/
#   scripts/test.sh --tsan      ThreadSanitizer build in build-tsan/ (CI runs
#                               the threaded folders' tests: -- -L LABELS)
#   scripts/test.sh [--sanitize|--tsan] --repeat N [--load K] [-- CTEST_ARGS...]
#                               the flake hunt: the suite N times with K CPU
#                               hogs beside it, then per test how many runs
#                               failed; CTEST_ARGS (e.g. -R pattern) go to ctest
#
# All are RelWithDebInfo (-O2 -g) builds with the tests; scripts/emulate.sh
# keeps its Release programs apart, in build-emulate/.
#
# On a fresh machine it installs the Debian packages the build needs when run
# as root, or names the missing ones.
set -euo pipefail
# A CDPATH of the caller must never choose the folder, and with it the
# scripts/install_deps.sh that runs as root.
unset CDPATH
arguments=("$@")
here=$(dirname -- "$0")
[[ "$here" == /* ]] || here=./$here
cd -P -- "$here/.."

usage() {
  echo "usage: $0 [--sanitize|--tsan] [--repeat N [--load K]] [-- CTEST_ARGS...]" >&2
  exit 2
}

sanitize=OFF
tsan=OFF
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
    --tsan)
      tsan=ON
      werror=OFF # as with --sanitize
      build_dir=build-tsan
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
[[ "$sanitize" == OFF || "$tsan" == OFF ]] || usage

if [[ "$tsan" == OFF ]]; then
  scripts/install_deps.sh
else
  scripts/install_deps.sh libtsan2
  # ThreadSanitizer must be seen to work before anything is trusted to it:
  # a program with a known race must be reported (exit status 66). On
  # kernels with more random bits in mmap addresses than its shadow layout
  # allows, it dies at start ("unexpected memory mapping"); the whole run
  # then goes again without address randomisation (setarch -R, inherited
  # by every process the build and the tests start).
  mkdir -p "$build_dir"
  probe="$build_dir/tsan_probe"
  printf '%s\n' '#include <thread>' 'int shared;' \
    'int main() { std::thread t([] { ++shared; }); ++shared; t.join(); }' >"$probe.cpp"
  if ! "${CXX:-c++}" -fsanitize=thread -g -O1 "$probe.cpp" -o "$probe"; then
    echo "$0: cannot build with ThreadSanitizer here (gcc needs its runtime, libtsan2)" >&2
    exit 1
  fi
  seen=$(TSAN_OPTIONS= "$probe" 2>&1) && status=0 || status=$?
  if [[ $status -ne 66 || "$seen" != *"ThreadSanitizer: data race"* ]]; then
    if [[ -z "${STRESS_TSAN_NO_ASLR:-}" ]] && setarch "$(uname -m)" -R true 2>/dev/null; then
      echo "ThreadSanitizer did not work with address randomisation; trying without it (setarch -R)"
      STRESS_TSAN_NO_ASLR=1 exec setarch "$(uname -m)" -R scripts/test.sh "${arguments[@]}"
    fi
    echo "$0: ThreadSanitizer cannot run on this machine (a known race was not reported," >&2
    echo "exit status $status; vm.mmap_rnd_bits is $(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null ||" \
      "echo unknown), 28 or less works). Its output:" >&2
    printf '%s\n' "$seen" | head -20 >&2
    exit 1
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
# Every setting is given, so a tree configured by hand (or by an older
# emulate.sh, which built its Release programs here) is brought back to the
# settings CI tests with.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRESS_SANITIZE="$sanitize" \
  -DSTRESS_TSAN="$tsan" -DSTRESS_WERROR="$werror" -DSTRESS_BUILD_TESTS=ON -DSTRESS_BUILD_BENCH=OFF \
  -DSTRESS_BUILD_FUZZ=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# ThreadSanitizer writes every report to a file of its own, also those of
# programs a test starts and whose exit status or output it does not look
# at (a view ended by a signal, say): any file there fails the run. Options
# of the caller come first; the place of the reports and the suppressions
# are always these (a later option wins).
reports="$PWD/$build_dir/tsan-reports"
if [[ "$tsan" == ON ]]; then
  export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}:log_path=$reports/report:suppressions=$PWD/scripts/tsan.supp"
  rm -rf -- "$reports"
  mkdir -p -- "$reports"
fi
# Fails when any ThreadSanitizer report was written, showing each.
check_reports() {
  [[ "$tsan" == ON ]] || return 0
  local found=("$reports"/report*)
  [[ -e "${found[0]}" ]] || return 0
  echo "ThreadSanitizer reported ${#found[@]} time(s) (in $reports/):" >&2
  cat -- "${found[@]}" >&2
  return 1
}
if [[ -z "$repeat" ]]; then
  status=0
  ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "${ctest_args[@]}" || status=$?
  check_reports || status=1
  exit "$status"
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
reported=0
check_reports || reported=1

echo
echo "failed runs per test ($repeat run(s), $load CPU hog(s)):"
if ((${#failures[@]} == 0)); then
  echo "  none: every test passed every run"
  exit "$reported"
fi
printf '  %-8s  %s\n' "failed" "test"
for name in "${!failures[@]}"; do
  printf '  %2d of %-2d  %s\n' "${failures[$name]}" "$repeat" "$name"
done | sort -k1,1nr -k4
exit 1
